// The TrueType font on the game's font file, and on broken copies of it written by the tests.

#include "RecordingRender.h"
#include "core/ByteBuffer.h"
#include "core/UnreadableFiles.h"
#include "render/Bitmap.h"
#include "render/DrawData.h"
#include "render/fonts/TTFFont.h"
#include "scene/ResourceCache.h"

#include <gtest/gtest.h>

// stb_truetype and stb_rect_pack, compiled here as well for the plain build the font is held against.
#include "render/fonts/StbTrueType.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

using tarn::TTFFont;

const char* const kGameFont = "data/fonts/clearsans_medium.ttf";

std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

int16_t signed16(const std::string& bytes, size_t at) {
    return static_cast<int16_t>(static_cast<uint16_t>(static_cast<unsigned char>(bytes[at]) << 8 |
                                                      static_cast<unsigned char>(bytes[at + 1])));
}

uint32_t unsigned32(const std::string& bytes, size_t at) {
    uint32_t value = 0;
    for (size_t index = 0; index < 4; ++index) {
        value = value << 8 | static_cast<unsigned char>(bytes[at + index]);
    }
    return value;
}

// The directory entry of a table: where its tag is written, or npos.
size_t tableEntry(const std::string& bytes, const char* tag) {
    const size_t count = static_cast<size_t>(signed16(bytes, 4));
    for (size_t index = 0; index < count; ++index) {
        if (bytes.compare(12 + 16 * index, 4, tag) == 0) {
            return 12 + 16 * index;
        }
    }
    return std::string::npos;
}

size_t tableOffset(const std::string& bytes, const char* tag) {
    return unsigned32(bytes, tableEntry(bytes, tag) + 8);
}

// Renames a table in the directory, so that a reader no longer finds it.
std::string withoutTable(std::string bytes, const char* tag) {
    const size_t entry = tableEntry(bytes, tag);
    EXPECT_NE(entry, std::string::npos) << tag;
    bytes[entry] = 'X';
    return bytes;
}

class TrueTypeFontTest : public testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "tarn-ttf-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder = pattern;
        cache.setRenderer(&render);
        previous = tarn::BaseRender::current();
        tarn::BaseRender::setCurrent(&render);
    }
    void TearDown() override {
        tarn::BaseRender::setCurrent(previous);
        cache.setRenderer(nullptr);
        std::filesystem::remove_all(folder);
    }

    std::string write(const std::string& name, const std::string& bytes) {
        const std::string path = folder + "/" + name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    // A back end that counts the textures it makes.
    class CountingRender : public tarn_test::RecordingRender {
    public:
        std::shared_ptr<tarn::Texture> createTexture() override {
            ++texturesMade;
            return RecordingRender::createTexture();
        }
        int texturesMade = 0;
    };

    std::string folder;
    CountingRender render;
    tarn::Render* previous = nullptr;
    tarn::ResourceCache& cache = tarn::ResourceCache::instance();
};

// The line height and base come from the font's own ascent, descent and line gap, scaled so that
// ascender to descender is the pixel size.
TEST_F(TrueTypeFontTest, MetricsScaleTheFontsVerticalMetricsToThePixelSize) {
    const std::string bytes = fileBytes(kGameFont);
    const size_t hhea = tableOffset(bytes, "hhea");
    const float ascent = signed16(bytes, hhea + 4);
    const float descent = signed16(bytes, hhea + 6);
    const float lineGap = signed16(bytes, hhea + 8);
    ASSERT_GT(ascent, 0.0f);
    ASSERT_LT(descent, 0.0f);
    for (float size : {12.0f, 38.0f, 60.0f}) {
        TTFFont font(kGameFont, size);
        const float scale = size / (ascent - descent);
        EXPECT_NEAR(font.lineHeight(), scale * (ascent - descent + lineGap), 1e-3) << size;
        EXPECT_NEAR(font.base(), scale * ascent, 1e-3) << size;
        ASSERT_FALSE(font.isEmpty());
        ASSERT_TRUE(font.getAtlas());
        EXPECT_EQ(font.getAtlas()->width, 1024);
        EXPECT_EQ(font.getAtlas()->format, tarn::PIXEL_FORMAT_A8);
        EXPECT_EQ(font.measureText("\n").y, font.lineHeight());
    }
}

// The atlas keeps only the rows its glyphs were packed into, rounded up to a power of two: a small
// size takes a fraction of the 1024 x 1024 the packer works in, and every glyph still maps onto its
// own pixels (its quad is its texture rectangle at the atlas's scale, with nothing cut off).
TEST_F(TrueTypeFontTest, TheAtlasKeepsOnlyTheRowsItsGlyphsUse) {
    for (float size : {12.0f, 38.0f, 96.0f}) {
        SCOPED_TRACE(size);
        TTFFont font(kGameFont, size);
        ASSERT_TRUE(font.getAtlas());
        const tarn::Bitmap& atlas = *font.getAtlas();
        const int rows = atlas.height;
        EXPECT_EQ(rows & (rows - 1), 0) << rows;
        EXPECT_EQ(atlas.pixels.size, static_cast<size_t>(atlas.width) * static_cast<size_t>(rows));
        float lowest = 0.0f;
        for (uint32_t code = 0; code < 256; ++code) {
            const tarn::Glyph& glyph = *font.glyph(code);
            const float height = glyph.quad[3].y - glyph.quad[0].y;
            EXPECT_NEAR(height, (glyph.uv[3].y - glyph.uv[0].y) * static_cast<float>(rows), 1e-3) << code;
            EXPECT_LE(glyph.uv[3].y, 1.0f) << code;
            lowest = std::max(lowest, glyph.uv[3].y);
        }
        // Not taller than twice what the glyphs need.
        EXPECT_GT(lowest, 0.5f);
        if (size < 40.0f) {
            EXPECT_LT(rows, 1024);
        }
    }
}

// Every glyph of 0 to 255 and every kerning amount among them exists; the amounts come from the
// "kern" table alone (this font also has GPOS kerning), scaled to pixels, and none without one.
TEST_F(TrueTypeFontTest, KerningAmountsComeFromTheKernTableOnly) {
    const std::string bytes = fileBytes(kGameFont);
    ASSERT_NE(tableEntry(bytes, "GPOS"), std::string::npos);
    TTFFont font(kGameFont, 38.0f);
    TTFFont big(kGameFont, 76.0f);
    TTFFont withoutGpos(write("no_gpos.ttf", withoutTable(bytes, "GPOS")), 38.0f);
    TTFFont withoutKern(write("no_kern.ttf", withoutTable(bytes, "kern")), 38.0f);
    ASSERT_FALSE(withoutKern.isEmpty());
    bool someKerning = false;
    for (uint32_t first = 0; first < 256; ++first) {
        for (uint32_t second = 0; second < 256; ++second) {
            float amount = 1.0f;
            float same = 1.0f;
            float larger = 1.0f;
            float none = 1.0f;
            ASSERT_TRUE(font.kerning(first, second, amount));
            ASSERT_TRUE(withoutGpos.kerning(first, second, same));
            ASSERT_TRUE(big.kerning(first, second, larger));
            ASSERT_TRUE(withoutKern.kerning(first, second, none));
            ASSERT_EQ(amount, same) << first << " " << second;
            ASSERT_FLOAT_EQ(larger, 2.0f * amount) << first << " " << second;
            ASSERT_EQ(none, 0.0f) << first << " " << second;
            someKerning = someKerning || amount != 0.0f;
        }
        ASSERT_NE(font.glyph(first), nullptr);
    }
    EXPECT_TRUE(someKerning);
    float amount = 0.0f;
    EXPECT_FALSE(font.kerning(256, 65, amount));
    EXPECT_EQ(font.glyph(256), nullptr);
    // Measuring a pair adds its amount to the two advances.
    for (const char* pair : {"AV", "To", "LT", "Yo"}) {
        float kern = 0.0f;
        ASSERT_TRUE(font.kerning(uint32_t(pair[0]), uint32_t(pair[1]), kern));
        EXPECT_FLOAT_EQ(font.measureText(pair).x, font.glyph(uint32_t(pair[0]))->xAdvance +
                                                      font.glyph(uint32_t(pair[1]))->xAdvance + kern)
            << pair;
    }
}

// The font built the plain way, by stb_truetype's own calls: all 256 code points packed and drawn into a
// whole 1024 x 1024 picture by its one-call packing, and every pair's kerning asked of its per-pair
// lookup on the "kern" table alone.
struct PlainBuild {
    std::vector<unsigned char> pixels;
    std::vector<stbtt_packedchar> records;
    std::vector<float> kernings; // by first * 256 + second
};

PlainBuild plainBuild(const std::string& bytes, float size) {
    PlainBuild plain;
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    plain.pixels.resize(1024 * 1024);
    plain.records.resize(256);
    stbtt_pack_context context;
    EXPECT_NE(stbtt_PackBegin(&context, plain.pixels.data(), 1024, 1024, 1024, 1, nullptr), 0);
    stbtt_PackFontRange(&context, data, 0, size, 0, 256, plain.records.data());
    stbtt_PackEnd(&context);
    stbtt_fontinfo info;
    EXPECT_NE(stbtt_InitFont(&info, data, 0), 0);
    info.gpos = 0;
    const float scale = stbtt_ScaleForPixelHeight(&info, size);
    for (int first = 0; first < 256; ++first) {
        for (int second = 0; second < 256; ++second) {
            const int units = stbtt_GetCodepointKernAdvance(&info, first, second);
            plain.kernings.push_back(static_cast<float>(units) * scale);
        }
    }
    return plain;
}

// Building the font gives what the plain build gives: every glyph's place in the atlas, offsets and
// advance, every pixel of the atlas (the rows cut off are empty in the plain picture), and every
// kerning amount; at sizes where the atlas is cut to a few rows and where not every glyph fits. The
// copy lists a glyph pair three times with different amounts, where the lookup finds the last, and
// that pair's first glyph is the font's missing-glyph shape, which shows 63 code points.
TEST_F(TrueTypeFontTest, TheBuildGivesWhatThePlainBuildGives) {
    const std::string bytes = fileBytes(kGameFont);
    std::string twice = bytes;
    float firstListedScale = 0.0f;
    {
        const size_t pairs = tableOffset(bytes, "kern") + 18;
        const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
        stbtt_fontinfo info;
        ASSERT_NE(stbtt_InitFont(&info, data, 0), 0);
        const int v = stbtt_FindGlyphIndex(&info, 'V');
        firstListedScale = stbtt_ScaleForPixelHeight(&info, 38.0f);
        ASSERT_GT(signed16(bytes, pairs), 0) << "the pairs must stay sorted";
        for (size_t entry = 0; entry < 3; ++entry) {
            const unsigned char fields[6] = {0,
                                             0,
                                             static_cast<unsigned char>(v >> 8),
                                             static_cast<unsigned char>(v),
                                             0xFF,
                                             static_cast<unsigned char>(0x80 + 16 * entry)};
            std::copy_n(fields, 6, twice.begin() + static_cast<std::ptrdiff_t>(pairs + 6 * entry));
        }
    }
    struct Case {
        const char* what;
        std::string path;
        std::string bytes;
        float size;
    };
    const Case cases[] = {
        {"12", kGameFont, bytes, 12.0f},
        {"38", kGameFont, bytes, 38.0f},
        {"96", kGameFont, bytes, 96.0f},
        {"300", kGameFont, bytes, 300.0f},
        {"pairs listed twice and shared", write("twice.ttf", twice), twice, 38.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TTFFont font(c.path, c.size);
        const PlainBuild plain = plainBuild(c.bytes, c.size);
        ASSERT_TRUE(font.getAtlas());
        const tarn::Bitmap& atlas = *font.getAtlas();
        ASSERT_EQ(atlas.width, 1024);
        const size_t kept = static_cast<size_t>(1024 * atlas.height);
        ASSERT_EQ(atlas.pixels.size, kept);
        EXPECT_TRUE(std::equal(plain.pixels.begin(), plain.pixels.begin() + static_cast<std::ptrdiff_t>(kept),
                               atlas.pixels.data));
        EXPECT_TRUE(std::all_of(plain.pixels.begin() + static_cast<std::ptrdiff_t>(kept), plain.pixels.end(),
                                [](unsigned char pixel) { return pixel == 0; }));
        const glm::vec2 atlasSize(1024.0f, static_cast<float>(atlas.height));
        for (uint32_t code = 0; code < 256; ++code) {
            const stbtt_packedchar& record = plain.records[code];
            const tarn::Glyph& glyph = *font.glyph(code);
            EXPECT_EQ(glyph.uv[0] * atlasSize, glm::vec2(record.x0, record.y0)) << code;
            EXPECT_EQ(glyph.uv[2] * atlasSize, glm::vec2(record.x1, record.y1)) << code;
            EXPECT_EQ(glyph.quad[0], glm::vec3(record.xoff, record.yoff, 0.0f)) << code;
            EXPECT_EQ(glyph.quad[2] - glyph.quad[0],
                      glm::vec3(record.x1 - record.x0, record.y1 - record.y0, 0.0f))
                << code;
            EXPECT_EQ(glyph.xAdvance, record.xadvance) << code;
        }
        int differing = 0;
        for (uint32_t first = 0; first < 256; ++first) {
            for (uint32_t second = 0; second < 256; ++second) {
                float amount = 1.0f;
                ASSERT_TRUE(font.kerning(first, second, amount));
                if (amount != plain.kernings[first * 256 + second] && ++differing <= 5) {
                    ADD_FAILURE() << first << " " << second << ": " << amount << " instead of "
                                  << plain.kernings[first * 256 + second];
                }
            }
        }
        EXPECT_EQ(differing, 0);
    }
    // The copy shows what it is for: every code point of the missing glyph has the pair's amount, and
    // it is not the first one listed.
    TTFFont copy(write("twice.ttf", twice), 38.0f);
    for (uint32_t first : {1u, 159u}) {
        float amount = 0.0f;
        ASSERT_TRUE(copy.kerning(first, 'V', amount));
        EXPECT_NE(amount, 0.0f) << first;
        EXPECT_NE(amount, -128.0f * firstListedScale) << first;
    }
}

// A file that stb_truetype cannot read safely gives an empty font with a log line naming it: it
// draws nothing, measures (0, 0), filters everything away and makes no texture.
TEST_F(TrueTypeFontTest, UnreadableFileGivesAnEmptyFontAndALogLine) {
    const std::string bytes = fileBytes(kGameFont);
    ASSERT_GT(bytes.size(), 100000u);
    std::string garbage(4096, '\0');
    uint32_t state = 12345;
    for (char& byte : garbage) {
        state = state * 1103515245u + 12345u;
        byte = static_cast<char>(state >> 24);
    }
    size_t tablesEnd = 0;
    for (size_t entry = 12; entry < 12 + 16 * static_cast<size_t>(signed16(bytes, 4)); entry += 16) {
        tablesEnd = std::max<size_t>(tablesEnd, unsigned32(bytes, entry + 8) + unsigned32(bytes, entry + 12));
    }
    std::string hugeDirectory = bytes.substr(0, 12);
    hugeDirectory[4] = '\xFF';
    std::string badKern = bytes;
    badKern[tableOffset(bytes, "kern") + 10] = '\xFF';
    badKern[tableOffset(bytes, "kern") + 11] = '\xFF';
    std::string flatHhea = bytes;
    std::copy_n(bytes.begin() + tableOffset(bytes, "hhea") + 4, 2,
                flatHhea.begin() + tableOffset(bytes, "hhea") + 6);
    struct Case {
        const char* what;
        std::string bytes;
    };
    const Case cases[] = {
        {"five bytes", bytes.substr(0, 5)},
        {"header only", bytes.substr(0, 12)},
        {"half a directory", bytes.substr(0, 100)},
        {"directory only", bytes.substr(0, 400)},
        {"truncated tables", bytes.substr(0, 30000)},
        {"last table one byte short", bytes.substr(0, tablesEnd - 1)},
        {"garbage", garbage},
        {"garbage after a TrueType tag", bytes.substr(0, 4) + garbage},
        {"directory longer than the file", hugeDirectory},
        {"no hhea", withoutTable(bytes, "hhea")},
        {"no cmap", withoutTable(bytes, "cmap")},
        {"no glyf", withoutTable(bytes, "glyf")},
        {"ascender equals descender", flatHhea},
        {"kerning pairs beyond their table", badKern},
    };
    for (const Case& c : cases) {
        const std::string path = write("broken.ttf", c.bytes);
        testing::internal::CaptureStdout();
        TTFFont font(path, 38.0f);
        const std::string logged = testing::internal::GetCapturedStdout();
        EXPECT_EQ(std::count(logged.begin(), logged.end(), '\n'), 1) << c.what << ": " << logged;
        EXPECT_NE(logged.find(path), std::string::npos) << c.what << ": " << logged;
        EXPECT_TRUE(font.isEmpty()) << c.what;
        EXPECT_FALSE(font.getAtlas()) << c.what;
        EXPECT_EQ(font.measureText("Tally"), glm::vec2(0.0f, 0.0f)) << c.what;
        EXPECT_EQ(font.filterText("Tally"), "") << c.what;
        EXPECT_TRUE(font.makeDrawData({}, "Tally", 0.0f)->batches.empty()) << c.what;
        font.uploadTextures();
        EXPECT_EQ(render.texturesMade, 0) << c.what;
    }
}

TEST_F(TrueTypeFontTest, MissingOrEmptyFileGivesAnEmptyFont) {
    struct Case {
        const char* what;
        std::string path;
        std::string logged;
    };
    const std::string missing = folder + "/missing.ttf";
    const Case cases[] = {
        {"missing", missing, "File not found: " + missing + "\n"},
        {"empty", write("empty.ttf", ""),
         "TrueType font " + folder + "/empty.ttf is empty: the font is empty\n"},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStdout();
        TTFFont font(c.path, 38.0f);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.logged) << c.what;
        EXPECT_TRUE(font.isEmpty()) << c.what;
        EXPECT_EQ(font.lineHeight(), 0.0f) << c.what;
        EXPECT_EQ(font.base(), 0.0f) << c.what;
        EXPECT_EQ(font.measureText("Tally\nTown"), glm::vec2(0.0f, 0.0f)) << c.what;
        EXPECT_EQ(font.measureText(""), glm::vec2(0.0f, 0.0f)) << c.what;
        font.uploadTextures();
        EXPECT_EQ(render.texturesMade, 0) << c.what;
    }
}

// A size from a hand-edited scene file that the rasteriser cannot turn into pixels is brought into
// range with a log line, and the font is built at that size.
TEST_F(TrueTypeFontTest, SizesOutsideTheRangeAreClampedWithALogLine) {
    struct Case {
        float size;
        float used;
    };
    const Case cases[] = {{1e30f, TTFFont::kLargestSize},
                          {-5.0f, 0.0f},
                          {std::nanf(""), 0.0f},
                          {HUGE_VALF, TTFFont::kLargestSize}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        testing::internal::CaptureStdout();
        TTFFont font(kGameFont, c.size);
        const std::string log = testing::internal::GetCapturedStdout();
        EXPECT_NE(log.find("TrueType font " + std::string(kGameFont) + ": size "), std::string::npos) << log;
        TTFFont expected(kGameFont, c.used);
        EXPECT_EQ(font.lineHeight(), expected.lineHeight());
    }
    testing::internal::CaptureStdout();
    TTFFont largest(kGameFont, TTFFont::kLargestSize);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

// At a size where not every glyph fits the atlas, a glyph that was left out has an empty record:
// no area and no advance, instead of whatever the memory held.
TEST_F(TrueTypeFontTest, GlyphsThatDidNotFitTheAtlasDrawNothing) {
    TTFFont font(kGameFont, 300.0f);
    ASSERT_FALSE(font.isEmpty());
    int leftOut = 0;
    for (uint32_t code = 0; code < 256; ++code) {
        const tarn::Glyph& glyph = *font.glyph(code);
        const float width = glyph.quad[1].x - glyph.quad[0].x;
        const float height = glyph.quad[3].y - glyph.quad[0].y;
        for (const glm::vec2& uv : glyph.uv) {
            EXPECT_TRUE(uv.x >= 0.0f && uv.x <= 1.0f && uv.y >= 0.0f && uv.y <= 1.0f) << code;
        }
        EXPECT_FLOAT_EQ(width, (glyph.uv[1].x - glyph.uv[0].x) * 1024.0f) << code;
        EXPECT_FLOAT_EQ(height, (glyph.uv[3].y - glyph.uv[0].y) * 1024.0f) << code;
        if (code >= 'A' && code <= 'Z' && width == 0.0f) {
            ++leftOut;
            EXPECT_EQ(glyph.xAdvance, 0.0f) << code;
            EXPECT_EQ(glyph.xOffset, 0.0f) << code;
            EXPECT_EQ(glyph.yOffset, 0.0f) << code;
        }
    }
    EXPECT_GT(leftOut, 0) << "every capital fitted: the size does not show the fault";
}

// The glyph's origin is the pen itself: its quad's top-left corner is the pen plus its offsets, and
// the offsets count from the baseline (negative above it).
TEST_F(TrueTypeFontTest, GlyphsHangFromThePenOnTheBaseline) {
    TTFFont font(kGameFont, 38.0f);
    const tarn::Glyph& h = *font.glyph('H');
    EXPECT_LT(h.yOffset, 0.0f);
    EXPECT_LT(-h.yOffset, font.base());
    const auto data = font.makeDrawData({10.0f, 50.0f, 0.5f}, "H\nH", 0.0f);
    ASSERT_EQ(data->batches.size(), 1u);
    const std::vector<tarn::Vertex>& vertices = data->batches[0].mesh.vertices;
    ASSERT_EQ(vertices.size(), 8u);
    EXPECT_FLOAT_EQ(vertices[0].x, 10.0f + h.xOffset);
    EXPECT_FLOAT_EQ(vertices[0].y, 50.0f + h.yOffset);
    EXPECT_FLOAT_EQ(vertices[0].z, 0.5f);
    EXPECT_FLOAT_EQ(vertices[4].x, h.xOffset);
    EXPECT_FLOAT_EQ(vertices[4].y, 50.0f + font.lineHeight() + h.yOffset);
}

// The atlas becomes one texture on the first upload, which every glyph then binds; a second upload
// makes nothing new.
TEST_F(TrueTypeFontTest, UploadMakesOneAtlasTextureOnce) {
    TTFFont font(kGameFont, 38.0f);
    const std::shared_ptr<tarn::Bitmap> atlas = font.getAtlas();
    ASSERT_TRUE(atlas);
    EXPECT_FALSE(font.glyph('A')->texture);
    EXPECT_FALSE(font.makeDrawData({}, "Tally", 0.0f)->batches[0].texture);
    font.uploadTextures();
    ASSERT_EQ(render.texturesMade, 1);
    const std::shared_ptr<tarn::Texture> texture = font.getTexture();
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->getBitmap(), atlas);
    EXPECT_TRUE(static_cast<tarn::HeadlessTexture&>(*texture).isUploaded());
    EXPECT_FALSE(font.getAtlas());
    for (uint32_t code = 0; code < 256; ++code) {
        EXPECT_EQ(font.glyph(code)->texture, texture) << code;
    }
    font.uploadTextures();
    EXPECT_EQ(render.texturesMade, 1);
    EXPECT_EQ(font.getTexture(), texture);
    // The whole text in one batch on the atlas.
    const auto data = font.makeDrawData({}, "Tally Town\nVadudevir", 0.0f);
    ASSERT_EQ(data->batches.size(), 1u);
    EXPECT_EQ(data->batches[0].texture, texture);
    render.beginFrame();
    font.drawAt({}, "Tally Town\nVadudevir");
    render.endFrame();
    ASSERT_EQ(render.batches.size(), 1u);
    EXPECT_EQ(render.batches[0].vertices.size(), data->batches[0].mesh.vertices.size());
}

TEST_F(TrueTypeFontTest, FilterKeepsEveryByteBelow0x80ButLineBreaks) {
    struct Case {
        std::string text;
        std::string kept;
    };
    TTFFont font(kGameFont, 38.0f);
    const Case cases[] = {
        {"Tally\r\nTown", "TallyTown"},
        {"a\tb\x01", "a\tb\x01"},
        {"\xC3\xA9t\xE9\x80\xFF", "t"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(font.filterText(c.text), c.kept) << c.text;
    }
}

// A font file that is there but cannot be read is recorded for the game to tell of, once however many
// sizes are made of it; a missing one, or one that reads well, is not.
TEST_F(TrueTypeFontTest, AFontThatIsThereButCannotBeReadIsRecordedOnce) {
    const std::string bytes = fileBytes(kGameFont);
    std::filesystem::create_directory(folder + "/folder.ttf");
    const struct {
        std::string path;
        bool recorded;
    } cases[] = {
        {folder + "/missing.ttf", false},
        {write("whole.ttf", bytes), false},
        {write("empty.ttf", ""), true},
        {write("cut.ttf", bytes.substr(0, 30000)), true},
        {write("text.ttf", "not a font at all"), true},
        {folder + "/folder.ttf", true},
    };
    tarn::UnreadableFiles& files = tarn::UnreadableFiles::instance();
    files.takeNew();
    std::vector<std::string> expected;
    testing::internal::CaptureStdout();
    for (const auto& c : cases) {
        for (float size : {20.0f, 38.0f}) {
            TTFFont font(c.path, size);
        }
        if (c.recorded) {
            expected.push_back(c.path);
        }
    }
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(files.takeNew(), expected);
}

} // namespace
