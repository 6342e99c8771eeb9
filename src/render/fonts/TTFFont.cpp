#include "render/fonts/TTFFont.h"

#include "core/ByteBuffer.h"
#include "core/Log.h"
#include "core/UnreadableFiles.h"
#include "render/Bitmap.h"
#include "render/FrameCache.h"
#include "render/Texture.h"
#include "render/fonts/GlyphWalk.h"

#include <algorithm>
#include <cstring>
#include <utility>

// stb_truetype and stb_rect_pack are compiled here, private to this file.
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wunused-function"
#pragma clang diagnostic ignored "-Wmissing-field-initializers"
#pragma clang diagnostic ignored "-Wsign-compare"
#pragma clang diagnostic ignored "-Wunused-parameter"
#elif defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#endif
#define STBRP_STATIC
#define STB_RECT_PACK_IMPLEMENTATION
#include <stb_rect_pack.h>
#define STBTT_STATIC
#define STB_TRUETYPE_IMPLEMENTATION
#include <stb_truetype.h>
#if defined(__clang__)
#pragma clang diagnostic pop
#elif defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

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
    build(path, size);
}

void TTFFont::build(const std::string& path, float size) {
    if (!(size >= 0.0f && size <= kLargestSize)) {
        const float used = size > kLargestSize ? kLargestSize : 0.0f;
        log("TrueType font %s: size %g is outside 0 to %g; %g is used", path.c_str(),
            static_cast<double>(size), static_cast<double>(kLargestSize), static_cast<double>(used));
        size = used;
    }
    ByteBuffer::ReadStatus status = ByteBuffer::ReadStatus::Read;
    const ByteBuffer file(path, status);
    if (file.size == 0) {
        // A file that could not be read has been logged by the read; only a missing one is no damage.
        if (status == ByteBuffer::ReadStatus::Read) {
            log("TrueType font %s is empty: the font is empty", path.c_str());
        }
        if (status != ByteBuffer::ReadStatus::Missing) {
            UnreadableFiles::instance().report(path);
        }
        return;
    }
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
    int ascent = 0;
    int descent = 0;
    int lineGap = 0;
    stbtt_GetFontVMetrics(&info, &ascent, &descent, &lineGap);
    const unsigned char* hhea = file.data + info.hhea;
    const float scale = size / static_cast<float>(readSigned16(hhea + 4) - readSigned16(hhea + 6));
    lineHeightValue = scale * static_cast<float>(ascent - descent + lineGap);
    baseValue = scale * static_cast<float>(ascent);

    std::vector<unsigned char> pixels(static_cast<size_t>(kAtlasSize) * kAtlasSize);
    // Zeroed first: the packer leaves the record of a code point that did not fit untouched, and a
    // zero record draws nothing.
    std::vector<stbtt_packedchar> packed(kCodePoints);
    stbtt_pack_context context;
    if (stbtt_PackBegin(&context, pixels.data(), kAtlasSize, kAtlasSize, kAtlasSize, 1, nullptr) != 0) {
        stbtt_pack_range range{};
        range.font_size = size;
        range.first_unicode_codepoint_in_range = 0;
        range.num_chars = static_cast<int>(kCodePoints);
        range.chardata_for_range = packed.data();
        stbtt_PackFontRanges(&context, file.data, 0, &range, 1);
        stbtt_PackEnd(&context);
    }
    // The packer fills the atlas from the top: only the rows down to the lowest glyph (and the
    // packer's one row of padding under it) are kept, rounded up to a power of two.
    int usedRows = 1;
    for (const stbtt_packedchar& record : packed) {
        usedRows = std::max(usedRows, static_cast<int>(record.y1) + 1);
    }
    int atlasRows = 1;
    while (atlasRows < std::min(usedRows, kAtlasSize)) {
        atlasRows *= 2;
    }
    ByteBuffer atlasPixels(pixels.data(), static_cast<size_t>(kAtlasSize) * static_cast<size_t>(atlasRows));
    std::vector<unsigned char>().swap(pixels);
    atlas = std::make_shared<Bitmap>(std::move(atlasPixels), kAtlasSize, atlasRows, PIXEL_FORMAT_A8);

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
    kernings.assign(static_cast<size_t>(kCodePoints) * kCodePoints, 0.0f);
    if (info.kern != 0) {
        info.gpos = 0;
        int indices[kCodePoints];
        for (uint32_t code = 0; code < kCodePoints; ++code) {
            indices[code] = stbtt_FindGlyphIndex(&info, static_cast<int>(code));
        }
        for (uint32_t first = 0; first < kCodePoints; ++first) {
            for (uint32_t second = 0; second < kCodePoints; ++second) {
                const int amount = stbtt_GetGlyphKernAdvance(&info, indices[first], indices[second]);
                kernings[first * kCodePoints + second] = static_cast<float>(amount) * scale;
            }
        }
    }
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
    if (first >= kCodePoints || second >= kCodePoints || kernings.empty()) {
        return false;
    }
    amount = kernings[first * kCodePoints + second];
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
