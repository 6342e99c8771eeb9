#include "render/fonts/TTFFont.h"

#include "core/ByteBuffer.h"
#include "core/Log.h"
#include "core/UnreadableFiles.h"
#include "render/Bitmap.h"
#include "render/FrameCache.h"
#include "render/Texture.h"
#include "render/fonts/GlyphWalk.h"

#include <algorithm>
#include <bitset>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <utility>

#if defined(__has_include)
#if __has_include(<sanitizer/asan_interface.h>)
#include <sanitizer/asan_interface.h>
#endif
#endif
#ifndef ASAN_POISON_MEMORY_REGION
#define ASAN_POISON_MEMORY_REGION(address, size) ((void)(address), (void)(size))
#define ASAN_UNPOISON_MEMORY_REGION(address, size) ((void)(address), (void)(size))
#endif

namespace tarn {
namespace {

// stb_truetype allocates and frees a handful of temporary buffers for every glyph it rasterises: the
// outline, its flattened points, the edge list and a heap of active edges of some 25 KB. Taken from
// malloc, each glyph's buffers are fresh pages to fault in (and under AddressSanitizer, whose
// quarantine keeps freed memory out of use, they always are). Here they are cut one after another
// from one block kept for the build instead, and once the last buffer of a glyph is freed the next
// glyph starts again at the front, so every glyph reuses the same few pages. The block is sized by
// what the glyphs ask for: there is none for the first glyph, a request that does not fit goes to
// malloc, and once that glyph is done the block grows to what it wanted (at least doubling). The bytes
// that are not handed out are poisoned for AddressSanitizer, so an overrun or a use after free
// inside the block is still caught.
class GlyphScratch {
public:
    GlyphScratch() = default;
    GlyphScratch(const GlyphScratch&) = delete;
    GlyphScratch& operator=(const GlyphScratch&) = delete;
    ~GlyphScratch() { std::free(block); }

    void* allocate(size_t size) {
        const size_t span = kHeader + (size + kAlignment - 1) / kAlignment * kAlignment;
        if (block != nullptr && capacity - used >= span) {
            unsigned char* header = block + used;
            used += span;
            wanted += span;
            ++live;
            // The header keeps the size for release and stays poisoned in between.
            ASAN_UNPOISON_MEMORY_REGION(header, kHeader);
            std::memcpy(header, &size, sizeof size);
            ASAN_POISON_MEMORY_REGION(header, kHeader);
            ASAN_UNPOISON_MEMORY_REGION(header + kHeader, size);
            return header + kHeader;
        }
        void* pointer = std::malloc(size);
        if (pointer != nullptr) {
            wanted += span;
            ++live;
        }
        return pointer;
    }

    void release(void* pointer) {
        if (pointer == nullptr) {
            return;
        }
        unsigned char* bytes = static_cast<unsigned char*>(pointer);
        const std::less<const unsigned char*> before;
        if (block != nullptr && !before(bytes, block) && before(bytes, block + capacity)) {
            unsigned char* header = bytes - kHeader;
            size_t size = 0;
            ASAN_UNPOISON_MEMORY_REGION(header, kHeader);
            std::memcpy(&size, header, sizeof size);
            ASAN_POISON_MEMORY_REGION(header, kHeader + size);
        } else {
            std::free(pointer);
        }
        if (--live == 0) {
            used = 0;
            if (wanted > capacity) {
                reserve(std::max(wanted, 2 * capacity));
            }
            wanted = 0;
        }
    }

private:
    static constexpr size_t kAlignment = 16;
    static constexpr size_t kHeader = kAlignment;

    // Only while nothing is handed out. Without a block every request goes to malloc.
    void reserve(size_t bytes) {
        std::free(block);
        block = static_cast<unsigned char*>(std::malloc(bytes));
        capacity = block != nullptr ? bytes : 0;
        ASAN_POISON_MEMORY_REGION(block, capacity);
    }

    unsigned char* block = nullptr;
    size_t capacity = 0;
    size_t used = 0;
    // What the buffers handed out since the block was last empty took, in the block or not.
    size_t wanted = 0;
    size_t live = 0;
};

// stb_truetype's allocation hooks: a context is the glyph scratch, or null for plain malloc.
void* scratchAllocate(size_t size, void* scratch) {
    return scratch != nullptr ? static_cast<GlyphScratch*>(scratch)->allocate(size) : std::malloc(size);
}

void scratchFree(void* pointer, void* scratch) {
    if (scratch != nullptr) {
        static_cast<GlyphScratch*>(scratch)->release(pointer);
    } else {
        std::free(pointer);
    }
}

} // namespace
} // namespace tarn

// stb_truetype and stb_rect_pack are compiled here, private to this file, with the glyph scratch's hooks.
#define STBTT_malloc(size, context) tarn::scratchAllocate(size, context)
#define STBTT_free(pointer, context) tarn::scratchFree(pointer, context)
#include "render/fonts/StbTrueType.h"

namespace tarn {

namespace {

uint32_t read16(const unsigned char* bytes) {
    return static_cast<uint32_t>(bytes[0]) << 8 | bytes[1];
}

uint32_t read32(const unsigned char* bytes) {
    return read16(bytes) << 16 | read16(bytes + 2);
}

int16_t readSigned16(const unsigned char* bytes) {
    return static_cast<int16_t>(static_cast<uint16_t>(read16(bytes)));
}

struct Table {
    uint64_t offset = 0;
    uint64_t length = 0;
    bool present() const { return length != 0; }
};

// stb_truetype trusts the file: it follows the table directory and the offsets inside the tables it
// reads without checking them against the file's size. This checks what it will follow for the
// metrics, the glyph lookups, the outlines' places and the kerning; a file that fails is not handed
// to it. The reason, or null for a file that passes.
const char* unreadableReason(const unsigned char* data, uint64_t size) {
    if (size < 12) {
        return "too short for a font header";
    }
    const uint32_t version = read32(data);
    if (version != 0x00010000u && version != 0x74727565u /* "true" */) {
        return "not a TrueType outline font";
    }
    const uint64_t tableCount = read16(data + 4);
    if (12 + 16 * tableCount > size) {
        return "table directory beyond the end of the file";
    }
    Table cmap, head, hhea, hmtx, loca, glyf, maxp, kern;
    for (uint64_t index = 0; index < tableCount; ++index) {
        const unsigned char* entry = data + 12 + 16 * index;
        const Table table{read32(entry + 8), read32(entry + 12)};
        if (table.offset + table.length > size) {
            return "a table lies beyond the end of the file";
        }
        struct Named {
            const char* tag;
            Table* table;
        };
        for (const Named named :
             {Named{"cmap", &cmap}, Named{"head", &head}, Named{"hhea", &hhea}, Named{"hmtx", &hmtx},
              Named{"loca", &loca}, Named{"glyf", &glyf}, Named{"maxp", &maxp}, Named{"kern", &kern}}) {
            // stb_truetype takes the first table of a tag.
            if (std::memcmp(entry, named.tag, 4) == 0 && !named.table->present()) {
                *named.table = table;
            }
        }
    }
    if (!cmap.present() || head.length < 54 || hhea.length < 36 || !hmtx.present() || !loca.present() ||
        !glyf.present() || maxp.length < 6) {
        return "a table the metrics or outlines need is missing or short";
    }
    const unsigned char* hheaBytes = data + hhea.offset;
    if (readSigned16(hheaBytes + 4) - readSigned16(hheaBytes + 6) <= 0) {
        return "no height between ascender and descender";
    }
    const uint64_t glyphCount = read16(data + maxp.offset + 4);
    const uint64_t longMetrics = read16(hheaBytes + 34);
    if (longMetrics == 0 ||
        4 * longMetrics + 2 * (glyphCount > longMetrics ? glyphCount - longMetrics : 0) > hmtx.length) {
        return "horizontal metrics do not cover the glyphs";
    }
    const uint32_t locaFormat = read16(data + head.offset + 50);
    if (locaFormat > 1 || (glyphCount + 1) * (locaFormat == 0 ? 2 : 4) > loca.length) {
        return "glyph locations do not cover the glyphs";
    }
    for (uint64_t glyph = 0; glyph <= glyphCount; ++glyph) {
        const unsigned char* place = data + loca.offset + glyph * (locaFormat == 0 ? 2 : 4);
        const uint64_t start = locaFormat == 0 ? 2 * uint64_t{read16(place)} : read32(place);
        if (start > glyf.length) {
            return "a glyph lies beyond the outlines";
        }
    }
    const unsigned char* cmapBytes = data + cmap.offset;
    const uint64_t encodingCount = cmap.length >= 4 ? read16(cmapBytes + 2) : 0;
    if (cmap.length < 4 + 8 * encodingCount) {
        return "character map directory beyond its table";
    }
    for (uint64_t index = 0; index < encodingCount; ++index) {
        const uint64_t offset = read32(cmapBytes + 4 + 8 * index + 4);
        if (offset + 8 > cmap.length) {
            return "a character map lies beyond its table";
        }
        const uint32_t format = read16(cmapBytes + offset);
        const uint64_t length = format >= 8 ? read32(cmapBytes + offset + 4) : read16(cmapBytes + offset + 2);
        if (offset + length > cmap.length) {
            return "a character map lies beyond its table";
        }
    }
    if (kern.present()) {
        const unsigned char* kernBytes = data + kern.offset;
        if (kern.length < 4) {
            return "kerning table too short";
        }
        if (read16(kernBytes + 2) >= 1) {
            if (kern.length < 18) {
                return "kerning table too short";
            }
            if (read16(kernBytes + 8) == 1 && 18 + 6 * uint64_t{read16(kernBytes + 10)} > kern.length) {
                return "kerning pairs beyond their table";
            }
        }
    }
    return nullptr;
}

} // namespace

TTFFont::TTFFont(const std::string& path, float size) {
    std::shared_ptr<const ByteBuffer> file;
    build(path, size, file);
}

TTFFont::TTFFont(const std::string& path, float size, std::shared_ptr<const ByteBuffer>& file) {
    build(path, size, file);
}

void TTFFont::build(const std::string& path, float size, std::shared_ptr<const ByteBuffer>& bytes) {
    if (!(size >= 0.0f && size <= kLargestSize)) {
        const float used = size > kLargestSize ? kLargestSize : 0.0f;
        log("TrueType font %s: size %g is outside 0 to %g; %g is used", path.c_str(),
            static_cast<double>(size), static_cast<double>(kLargestSize), static_cast<double>(used));
        size = used;
    }
    if (!bytes) {
        ByteBuffer::ReadStatus status = ByteBuffer::ReadStatus::Read;
        auto read = std::make_shared<ByteBuffer>(path, status);
        if (read->size == 0) {
            // A file that could not be read has been logged by the read; only a missing one is no damage.
            if (status == ByteBuffer::ReadStatus::Read) {
                log("TrueType font %s is empty: the font is empty", path.c_str());
            }
            if (status != ByteBuffer::ReadStatus::Missing) {
                UnreadableFiles::instance().report(path);
            }
            return;
        }
        bytes = std::move(read);
    }
    const ByteBuffer& file = *bytes;
    if (const char* reason = unreadableReason(file.data, file.size)) {
        log("TrueType font %s cannot be read (%s): the font is empty", path.c_str(), reason);
        UnreadableFiles::instance().report(path);
        return;
    }
    stbtt_fontinfo info;
    if (stbtt_InitFont(&info, file.data, 0) == 0) {
        log("TrueType font %s cannot be read: the font is empty", path.c_str());
        UnreadableFiles::instance().report(path);
        return;
    }
    // The allocation context: plain malloc unless the glyph scratch is set below.
    info.userdata = nullptr;
    int ascent = 0;
    int descent = 0;
    int lineGap = 0;
    stbtt_GetFontVMetrics(&info, &ascent, &descent, &lineGap);
    const unsigned char* hhea = file.data + info.hhea;
    const float scale = size / static_cast<float>(readSigned16(hhea + 4) - readSigned16(hhea + 6));

    // The glyphs' rectangles are packed first, into 1024 x 1024 from the top, with no pixels yet; the
    // atlas then keeps only the rows down to the lowest glyph (and the packer's one row of padding
    // under it), rounded up to a power of two, and the glyphs are rasterised straight into it.
    // Zeroed first: the packer leaves the record of a code point that did not fit untouched, and a
    // zero record draws nothing.
    std::vector<stbtt_packedchar> packed(kCodePoints);
    std::vector<stbrp_rect> rects(kCodePoints);
    stbtt_pack_range range{};
    range.font_size = size;
    range.first_unicode_codepoint_in_range = 0;
    range.num_chars = static_cast<int>(kCodePoints);
    range.chardata_for_range = packed.data();
    stbtt_pack_context context{};
    const bool packing =
        stbtt_PackBegin(&context, nullptr, kAtlasSize, kAtlasSize, kAtlasSize, 1, nullptr) != 0;
    if (packing) {
        const int count = stbtt_PackFontRangesGatherRects(&context, &info, &range, 1, rects.data());
        stbtt_PackFontRangesPackRects(&context, rects.data(), count);
    }
    // A rectangle of no size stands for a code point the font lacks, after the first: it is given the
    // first one's record and draws nothing of its own.
    int usedRows = 1;
    for (const stbrp_rect& rect : rects) {
        if (rect.was_packed != 0 && rect.w != 0 && rect.h != 0) {
            usedRows = std::max(usedRows, rect.y + rect.h + 1);
        }
    }
    int atlasRows = 1;
    while (atlasRows < std::min(usedRows, kAtlasSize)) {
        atlasRows *= 2;
    }
    const size_t atlasBytes = static_cast<size_t>(kAtlasSize) * static_cast<size_t>(atlasRows);
    ByteBuffer atlasPixels(atlasBytes);
    if (atlasPixels.size != atlasBytes) {
        // Logged by the buffer.
        if (packing) {
            stbtt_PackEnd(&context);
        }
        log("TrueType font %s: no memory for its atlas: the font is empty", path.c_str());
        return;
    }
    if (packing) {
        GlyphScratch scratch;
        info.userdata = &scratch;
        context.pixels = atlasPixels.data;
        stbtt_PackFontRangesRenderIntoRects(&context, &info, &range, 1, rects.data());
        info.userdata = nullptr;
        stbtt_PackEnd(&context);
    }
    atlas = std::make_shared<Bitmap>(std::move(atlasPixels), kAtlasSize, atlasRows, PIXEL_FORMAT_A8);
    lineHeightValue = scale * static_cast<float>(ascent - descent + lineGap);
    baseValue = scale * static_cast<float>(ascent);

    const float atlasWidth = static_cast<float>(kAtlasSize);
    const float atlasHeight = static_cast<float>(atlasRows);
    glyphs.resize(kCodePoints);
    for (uint32_t code = 0; code < kCodePoints; ++code) {
        const stbtt_packedchar& record = packed[code];
        Glyph& glyph = glyphs[code];
        glyph.id = code;
        const float left = record.x0 / atlasWidth;
        const float top = record.y0 / atlasHeight;
        const float right = record.x1 / atlasWidth;
        const float bottom = record.y1 / atlasHeight;
        glyph.uv[0] = {left, top};
        glyph.uv[1] = {right, top};
        glyph.uv[2] = {right, bottom};
        glyph.uv[3] = {left, bottom};
        const float width = static_cast<float>(record.x1 - record.x0);
        const float height = static_cast<float>(record.y1 - record.y0);
        glyph.quad[0] = {record.xoff, record.yoff, 0.0f};
        glyph.quad[1] = {record.xoff + width, record.yoff, 0.0f};
        glyph.quad[2] = {record.xoff + width, record.yoff + height, 0.0f};
        glyph.quad[3] = {record.xoff, record.yoff + height, 0.0f};
        glyph.xOffset = record.xoff;
        glyph.yOffset = record.yoff;
        glyph.xAdvance = record.xadvance;
    }

    // Only the "kern" table counts: stb_truetype would prefer GPOS kerning when the font has both.
    kerningScale = scale;
    if (info.kern != 0) {
        info.gpos = 0;
        readKerning(info);
    }
}

void TTFFont::readKerning(const stbtt_fontinfo& info) {
    // stb_truetype's lookup binary-searches the first subtable of the "kern" table for the pair's
    // glyphs, and reads it only when it holds horizontal kerning in format 0 (a coverage of exactly
    // 1): a pair of code points has an amount only where the glyphs they show appear together among
    // its pairs. Those are found in one pass over the pairs, and each is asked of the lookup once,
    // instead of asking it all 65,536 pairs.
    const unsigned char* kern = info.data + info.kern;
    if (read16(kern + 2) < 1 || read16(kern + 8) != 1) {
        return;
    }
    // The glyph of every code point, sorted by glyph: a glyph can show several code points.
    std::pair<int, uint32_t> shown[kCodePoints];
    std::bitset<65536> anyShown;
    for (uint32_t code = 0; code < kCodePoints; ++code) {
        const int glyph = stbtt_FindGlyphIndex(&info, static_cast<int>(code));
        shown[code] = {glyph, code};
        anyShown.set(static_cast<size_t>(glyph));
    }
    std::sort(std::begin(shown), std::end(shown));
    const auto codesOf = [&shown](uint32_t glyph) {
        return std::equal_range(std::begin(shown), std::end(shown),
                                std::pair<int, uint32_t>(static_cast<int>(glyph), 0),
                                [](const std::pair<int, uint32_t>& a, const std::pair<int, uint32_t>& b) {
                                    return a.first < b.first;
                                });
    };
    // Each pair of glyphs is asked once, however often the table lists it.
    std::bitset<kCodePoints * kCodePoints> asked;
    const uint32_t pairCount = read16(kern + 10);
    for (uint32_t index = 0; index < pairCount; ++index) {
        const unsigned char* entry = kern + 18 + 6 * index;
        const uint32_t left = read16(entry);
        const uint32_t right = read16(entry + 2);
        if (!anyShown.test(left) || !anyShown.test(right)) {
            continue;
        }
        const auto lefts = codesOf(left);
        const auto rights = codesOf(right);
        // The first code point of each glyph names the glyph pair.
        const size_t named = lefts.first->second * kCodePoints + rights.first->second;
        if (asked.test(named)) {
            continue;
        }
        asked.set(named);
        const int units = stbtt_GetGlyphKernAdvance(&info, static_cast<int>(left), static_cast<int>(right));
        if (units == 0) {
            continue;
        }
        for (auto first = lefts.first; first != lefts.second; ++first) {
            for (auto second = rights.first; second != rights.second; ++second) {
                kerningPairs.push_back({static_cast<uint16_t>(first->second * kCodePoints + second->second),
                                        static_cast<int16_t>(units)});
            }
        }
    }
    std::sort(kerningPairs.begin(), kerningPairs.end(),
              [](const KerningPair& a, const KerningPair& b) { return a.pair < b.pair; });
}

void TTFFont::uploadTextures() {
    if (!atlas) {
        return;
    }
    std::shared_ptr<Texture> made = FrameCache::instance().createTexture();
    if (!made) {
        // No renderer yet: the atlas stays for a later call.
        return;
    }
    made->setBitmap(atlas);
    made->upload();
    atlas.reset();
    texture = made;
    for (Glyph& glyph : glyphs) {
        glyph.texture = texture;
    }
}

const Glyph* TTFFont::glyph(uint32_t code) const {
    return code < glyphs.size() ? &glyphs[code] : nullptr;
}

bool TTFFont::kerning(uint32_t first, uint32_t second, float& amount) const {
    if (first >= kCodePoints || second >= kCodePoints || glyphs.empty()) {
        return false;
    }
    const uint32_t pair = first * kCodePoints + second;
    const auto found =
        std::lower_bound(kerningPairs.begin(), kerningPairs.end(), pair,
                         [](const KerningPair& entry, uint32_t key) { return entry.pair < key; });
    amount = found != kerningPairs.end() && found->pair == pair
                 ? static_cast<float>(found->units) * kerningScale
                 : 0.0f;
    return true;
}

void TTFFont::drawWithSpacing(const glm::vec3& position, const std::string& text, float spacing) {
    glyphwalk::draw(*this, position, text, spacing, lineHeightValue, 0.0f);
}

std::shared_ptr<DrawData> TTFFont::makeDrawData(const glm::vec3& position, const std::string& text,
                                                float spacing) {
    return glyphwalk::makeDrawData(*this, position, text, spacing, lineHeightValue, 0.0f);
}

void TTFFont::appendDrawData(DrawData& data, const glm::vec3& position, const std::string& text,
                             float spacing) {
    glyphwalk::appendDrawData(*this, data, position, text, spacing, lineHeightValue, 0.0f);
}

glm::vec2 TTFFont::measureText(const std::string& text) {
    return glyphwalk::measure(*this, text, lineHeightValue);
}

std::string TTFFont::filterText(const std::string& text) {
    return glyphwalk::filter(*this, text);
}

} // namespace tarn
