// The bitmap font: reading its XML file, and the glyph walk shared with the TrueType font (drawing,
// draw data, measuring, filtering), on small fonts written by the tests.

#include "RecordingRender.h"
#include "render/DrawData.h"
#include "render/fonts/BMFont.h"
#include "scene/ResourceCache.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

using tarn::BMFont;
using tarn_test::RecordingRender;

// A folder of page images: raw RGBA pixels, square, found through the cache's search folders as
// "data/fonts/<name>".
class BitmapFontTest : public testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "tarn-bmfont-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder = pattern;
        std::filesystem::create_directories(folder + "/data/fonts");
        writePage("page64.raw", 64);
        writePage("page32.raw", 32);
        cache.setSearchPaths({folder});
        cache.clearFrames();
        cache.setRenderer(&render);
        previous = tarn::BaseRender::current();
        tarn::BaseRender::setCurrent(&render);
    }
    void TearDown() override {
        tarn::BaseRender::setCurrent(previous);
        cache.setRenderer(nullptr);
        cache.clearFrames();
        cache.setSearchPaths({});
        std::filesystem::remove_all(folder);
    }

    void writePage(const std::string& name, int side) {
        std::ofstream out(folder + "/data/fonts/" + name, std::ios::binary);
        out << std::string(static_cast<size_t>(side * side * 4), '\xFF');
    }

    // The font described by the text, read as the cache reads it: from the document's root.
    BMFont font(const std::string& text, const std::string& name = "test.xml") {
        tinyxml2::XMLDocument document;
        EXPECT_EQ(document.Parse(text.c_str()), tinyxml2::XML_SUCCESS);
        return BMFont(document.FirstChildElement(), name);
    }

    // Everything drawWithSpacing sent to the renderer.
    std::vector<RecordingRender::Batch> drawn(BMFont& bitmapFont, const glm::vec3& position,
                                              const std::string& text, float spacing = 0.0f) {
        render.batches.clear();
        render.beginFrame();
        bitmapFont.drawWithSpacing(position, text, spacing);
        render.endFrame();
        return render.batches;
    }

    std::string folder;
    RecordingRender render;
    tarn::Render* previous = nullptr;
    tarn::ResourceCache& cache = tarn::ResourceCache::instance();
};

// Base 30, line height 40. Glyphs are 1 unit wide per advance unit for easy reading:
//   'A' advance 10, 'V' advance 8, 'B' advance 6, ' ' advance 4, 'x' none, 195 (a byte above 0x7F
//   taken as unsigned) advance 50; 'A' 'V' kern -3, 'A' 'x' kern 5, 'x' 'B' kern 7.
const char* kFont = R"(<font>
  <common lineHeight="40" base="30"/>
  <pages><page id="0" file="page64.raw"/></pages>
  <chars>
    <char id="65" x="0" y="0" width="8" height="20" xoffset="1" yoffset="5" xadvance="10" page="0"/>
    <char id="86" x="8" y="0" width="8" height="20" xoffset="0" yoffset="5" xadvance="8" page="0"/>
    <char id="66" x="16" y="0" width="6" height="20" xoffset="0" yoffset="5" xadvance="6" page="0"/>
    <char id="32" x="0" y="0" width="0" height="0" xoffset="0" yoffset="0" xadvance="4" page="0"/>
    <char id="195" x="24" y="0" width="8" height="8" xoffset="0" yoffset="0" xadvance="50" page="0"/>
  </chars>
  <kernings>
    <kerning first="65" second="86" amount="-3"/>
    <kerning first="65" second="120" amount="5"/>
    <kerning first="120" second="66" amount="7"/>
  </kernings>
</font>)";

// The pen x of every glyph drawn: the quad's left edge less the glyph's x offset.
std::vector<float> penXs(const std::vector<tarn::Vertex>& vertices, const std::vector<float>& xOffsets) {
    std::vector<float> pens;
    for (size_t quad = 0; quad * 4 < vertices.size() && quad < xOffsets.size(); ++quad) {
        pens.push_back(vertices[quad * 4].x - xOffsets[quad]);
    }
    return pens;
}

TEST_F(BitmapFontTest, FileGivesGlyphsPagesKerningAndMetrics) {
    testing::internal::CaptureStdout();
    BMFont read = font(R"(<anything>
      <info face="ignored"/>
      <common lineHeight="40" base="30" addXAdvance="2"/>
      <pages><page id="0" file="page64.raw"/><other id="1" file="page32.raw"/></pages>
      <chars>
        <char id="65" x="16" y="8" width="8" height="16" xoffset="1" yoffset="5" xadvance="10" page="0"/>
        <char id="66" x="0" y="0" width="4" height="4" xadvance="3" page="1"/>
        <char id="67" x="0" y="0" width="4" height="4" xadvance="3" page="0"/>
        <char id="67" x="32" y="32" width="4" height="4" xadvance="9" page="0"/>
        <skipped id="68"/>
      </chars>
      <kernings><kerning first="65" second="86" amount="-3"/></kernings>
    </anything>)");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Incorrect page\n");
    EXPECT_EQ(read.lineHeight(), 40.0f);
    EXPECT_EQ(read.base(), 30.0f);
    ASSERT_EQ(read.getPages().size(), 1u);
    EXPECT_EQ(read.getPages().at(0).getSize(), glm::vec2(64.0f, 64.0f));
    ASSERT_EQ(read.getGlyphs().size(), 2u);

    const tarn::Glyph& a = read.getGlyphs().at(65);
    EXPECT_EQ(a.id, 65u);
    EXPECT_EQ(a.texture, read.getPages().at(0).getTexture());
    EXPECT_EQ(a.xAdvance, 12.0f);
    EXPECT_EQ(a.xOffset, 1.0f);
    EXPECT_EQ(a.yOffset, 5.0f);
    const glm::vec2 uv[4] = {{0.25f, 0.125f}, {0.375f, 0.125f}, {0.375f, 0.375f}, {0.25f, 0.375f}};
    const glm::vec3 quad[4] = {{1, 5, 0}, {9, 5, 0}, {9, 21, 0}, {1, 21, 0}};
    for (int corner = 0; corner < 4; ++corner) {
        EXPECT_EQ(a.uv[corner], uv[corner]) << corner;
        EXPECT_EQ(a.quad[corner], quad[corner]) << corner;
    }
    // The later of two chars of one id wins, with the extra advance added once.
    EXPECT_EQ(read.getGlyphs().at(67).xAdvance, 11.0f);
    EXPECT_EQ(read.getGlyphs().at(67).uv[0], glm::vec2(0.5f, 0.5f));
    EXPECT_EQ(read.measureText("AV").x, 12.0f - 3.0f);
}

TEST_F(BitmapFontTest, PagesAreUploadedByUploadTextures) {
    BMFont read =
        font(R"(<font><common/><pages><page id="0" file="page64.raw"/><page id="3" file="page32.raw"/>
      </pages><chars/><kernings/></font>)");
    ASSERT_EQ(read.getPages().size(), 2u);
    for (const auto& [id, page] : read.getPages()) {
        EXPECT_FALSE(static_cast<tarn::HeadlessTexture&>(*page.getTexture()).isUploaded()) << id;
    }
    read.uploadTextures();
    read.uploadTextures();
    for (const auto& [id, page] : read.getPages()) {
        EXPECT_TRUE(static_cast<tarn::HeadlessTexture&>(*page.getTexture()).isUploaded()) << id;
    }
}

// A file lacking a part the reading needs gives a whole empty font, not part of one, and says which
// file is broken.
TEST_F(BitmapFontTest, FileWithoutAPartItNeedsGivesAnEmptyFontAndOneLogLine) {
    struct Case {
        const char* what;
        const char* text;
    };
    const Case cases[] = {
        {"no common", R"(<font><pages><page id="0" file="page64.raw"/></pages>
            <chars><char id="65" width="4" height="4" xadvance="5"/></chars><kernings/></font>)"},
        {"no pages", R"(<font><common lineHeight="40" base="30"/>
            <chars><char id="65" width="4" height="4" xadvance="5"/></chars><kernings/></font>)"},
        {"no chars",
         R"(<font><common lineHeight="40" base="30"/><pages><page id="0" file="page64.raw"/></pages>
            <kernings/></font>)"},
        {"no kernings",
         R"(<font><common lineHeight="40" base="30"/><pages><page id="0" file="page64.raw"/></pages>
            <chars><char id="65" width="4" height="4" xadvance="5"/></chars></font>)"},
        {"page without file", R"(<font><common lineHeight="40" base="30"/>
            <pages><page id="0" file="page64.raw"/><page id="1"/></pages>
            <chars><char id="65" width="4" height="4" xadvance="5"/></chars><kernings/></font>)"},
        {"nothing inside", "<font/>"},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStdout();
        BMFont broken = font(c.text, "data/fonts/broken.xml");
        const std::string logged = testing::internal::GetCapturedStdout();
        EXPECT_EQ(std::count(logged.begin(), logged.end(), '\n'), 1) << c.what << ": " << logged;
        EXPECT_NE(logged.find("data/fonts/broken.xml"), std::string::npos) << c.what << ": " << logged;
        EXPECT_TRUE(broken.getGlyphs().empty()) << c.what;
        EXPECT_TRUE(broken.getPages().empty()) << c.what;
        EXPECT_EQ(broken.lineHeight(), 0.0f) << c.what;
        EXPECT_EQ(broken.base(), 0.0f) << c.what;
        EXPECT_EQ(broken.measureText("AV"), glm::vec2(0.0f, 0.0f)) << c.what;
        EXPECT_EQ(broken.filterText("AV"), "") << c.what;
        EXPECT_TRUE(drawn(broken, {0, 0, 0}, "AV").empty()) << c.what;
        broken.uploadTextures();
    }
}

// Where each glyph's pen lies: line breaks go back to x = 0, the spacing follows spaces, kerning is
// applied before the glyph is looked up (a byte without a glyph still moves the pen by its kerning
// but is not the previous character), and bytes from 0x80 up name no glyph.
TEST_F(BitmapFontTest, GlyphWalkPlacesEachPen) {
    struct Case {
        const char* what;
        std::string text;
        float spacing;
        std::vector<float> pens;
        std::vector<float> baselines;
    };
    BMFont walker = font(kFont);
    const std::map<char, float> xOffset = {{'A', 1.0f}, {'V', 0.0f}, {'B', 0.0f}, {' ', 0.0f}};
    const Case cases[] = {
        {"line break", "A\nB", 0.0f, {100.0f, 0.0f}, {50.0f, 90.0f}},
        {"two line breaks", "A\n\nB", 0.0f, {100.0f, 0.0f}, {50.0f, 130.0f}},
        {"spacing after spaces", "A B", 10.0f, {100.0f, 110.0f, 124.0f}, {50.0f, 50.0f, 50.0f}},
        {"kerning", "AV", 0.0f, {100.0f, 107.0f}, {50.0f, 50.0f}},
        {"no kerning across a line break", "A\nV", 0.0f, {100.0f, 0.0f}, {50.0f, 90.0f}},
        {"kerning of a byte without a glyph", "AxB", 0.0f, {100.0f, 115.0f}, {50.0f, 50.0f}},
        {"bytes above 0x7F",
         "A\xC3\x80\xFF"
         "B",
         0.0f,
         {100.0f, 110.0f},
         {50.0f, 50.0f}},
    };
    for (const Case& c : cases) {
        std::vector<float> offsets;
        for (char byte : c.text) {
            if (xOffset.count(byte) != 0) {
                offsets.push_back(xOffset.at(byte));
            }
        }
        const std::shared_ptr<tarn::DrawData> data =
            walker.makeDrawData({100.0f, 50.0f, 0.0f}, c.text, c.spacing);
        ASSERT_EQ(data->batches.size(), 1u) << c.what;
        const std::vector<tarn::Vertex>& vertices = data->batches[0].mesh.vertices;
        ASSERT_EQ(vertices.size(), c.pens.size() * 4) << c.what;
        EXPECT_EQ(penXs(vertices, offsets), c.pens) << c.what;
        for (size_t glyph = 0; glyph < c.baselines.size(); ++glyph) {
            // Every glyph of this font has yoffset 5 except the space (0).
            const float yOffset = c.text.find(' ') != std::string::npos && glyph == 1 ? 0.0f : 5.0f;
            EXPECT_EQ(vertices[glyph * 4].y, c.baselines[glyph] - 30.0f + yOffset) << c.what << " " << glyph;
        }
        // Drawing at once places the same quads, one call per glyph, joined by the renderer.
        const std::vector<RecordingRender::Batch> batches =
            drawn(walker, {100.0f, 50.0f, 0.0f}, c.text, c.spacing);
        ASSERT_EQ(batches.size(), 1u) << c.what;
        ASSERT_EQ(batches[0].vertices.size(), vertices.size()) << c.what;
        for (size_t index = 0; index < vertices.size(); ++index) {
            EXPECT_EQ(batches[0].vertices[index].x, vertices[index].x) << c.what;
            EXPECT_EQ(batches[0].vertices[index].y, vertices[index].y) << c.what;
        }
        EXPECT_EQ(batches[0].texture, walker.getPages().at(0).getTexture()) << c.what;
    }
    // Without a glyph for the space, neither its advance nor the spacing is added.
    BMFont noSpace =
        font(R"(<font><common lineHeight="40" base="30"/><pages><page id="0" file="page64.raw"/></pages>
      <chars><char id="65" width="4" height="4" xadvance="10"/></chars><kernings/></font>)");
    const auto data = noSpace.makeDrawData({0.0f, 0.0f, 0.0f}, "A A", 25.0f);
    ASSERT_EQ(data->batches.size(), 1u);
    ASSERT_EQ(data->batches[0].mesh.vertices.size(), 8u);
    EXPECT_EQ(data->batches[0].mesh.vertices[4].x, 10.0f);
}

TEST_F(BitmapFontTest, GlyphsOfTwoPagesMakeOneBatchPerRun) {
    BMFont twoPages = font(R"(<font><common lineHeight="40" base="30"/>
      <pages><page id="0" file="page64.raw"/><page id="1" file="page32.raw"/></pages>
      <chars><char id="65" width="4" height="4" xadvance="5" page="0"/>
             <char id="66" width="4" height="4" xadvance="5" page="1"/></chars><kernings/></font>)");
    const auto data = twoPages.makeDrawData({}, "AABAA", 0.0f);
    ASSERT_EQ(data->batches.size(), 3u);
    EXPECT_EQ(data->batches[0].mesh.vertices.size(), 8u);
    EXPECT_EQ(data->batches[1].texture, twoPages.getPages().at(1).getTexture());
    EXPECT_EQ(data->batches[2].texture, twoPages.getPages().at(0).getTexture());
    EXPECT_EQ(drawn(twoPages, {}, "AABAA").size(), 3u);
}

// A text built again into its cleared list (a counter that changed) gets the quads that a list of
// its own would get, in the storage of the meshes it held before: no new buffers for the glyphs.
TEST_F(BitmapFontTest, ABuildIntoAClearedListReusesItsMeshes) {
    BMFont twoPages = font(R"(<font><common lineHeight="40" base="30"/>
      <pages><page id="0" file="page64.raw"/><page id="1" file="page32.raw"/></pages>
      <chars><char id="65" width="4" height="4" xadvance="5" page="0"/>
             <char id="66" width="4" height="4" xadvance="5" page="1"/></chars><kernings/></font>)");
    tarn::DrawData list;
    twoPages.appendDrawData(list, {}, "AAAB", 0.0f);
    ASSERT_EQ(list.batches.size(), 2u);
    const std::vector<const tarn::Vertex*> before = {list.batches[0].mesh.vertices.data(),
                                                     list.batches[1].mesh.vertices.data()};

    list.clear();
    EXPECT_TRUE(list.batches.empty());
    twoPages.appendDrawData(list, {7.0f, 3.0f, 0.0f}, "BAB", 0.0f);
    const auto own = twoPages.makeDrawData({7.0f, 3.0f, 0.0f}, "BAB", 0.0f);
    ASSERT_EQ(list.batches.size(), own->batches.size());
    for (size_t batch = 0; batch < own->batches.size(); ++batch) {
        EXPECT_EQ(list.batches[batch].texture, own->batches[batch].texture) << batch;
        EXPECT_EQ(list.batches[batch].mesh.indices, own->batches[batch].mesh.indices) << batch;
        ASSERT_EQ(list.batches[batch].mesh.vertices.size(), own->batches[batch].mesh.vertices.size())
            << batch;
        for (size_t vertex = 0; vertex < own->batches[batch].mesh.vertices.size(); ++vertex) {
            EXPECT_EQ(list.batches[batch].mesh.vertices[vertex].x,
                      own->batches[batch].mesh.vertices[vertex].x);
            EXPECT_EQ(list.batches[batch].mesh.vertices[vertex].y,
                      own->batches[batch].mesh.vertices[vertex].y);
        }
    }
    // Two of the three runs are built in the two meshes that were there.
    size_t reused = 0;
    for (const tarn::DrawData::Batch& batch : list.batches) {
        reused += std::count(before.begin(), before.end(), batch.mesh.vertices.data());
    }
    EXPECT_EQ(reused, 2u);
}

// The last line's width and one line's height; unlike drawing, a byte without a glyph is the
// previous character of the next one.
TEST_F(BitmapFontTest, MeasuresTheLastLineOneLineHigh) {
    struct Case {
        std::string text;
        float width;
    };
    BMFont measured = font(kFont);
    const Case cases[] = {
        {"", 0.0f},
        {"A", 10.0f},
        {"AV", 15.0f},
        {"AVB\nAB", 16.0f},
        {"AB\n", 0.0f},
        {"AB\n\n\n", 0.0f},
        {"A\nV", 8.0f},
        {"A\n\nV", 8.0f},
        {"A B", 20.0f},
        {"AxB", 28.0f},
        {"A\xC3"
         "B",
         16.0f},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(measured.measureText(c.text), glm::vec2(c.width, 40.0f)) << c.text;
    }
}

TEST_F(BitmapFontTest, FilterKeepsOnlyBytesWithGlyphs) {
    struct Case {
        std::string text;
        std::string kept;
    };
    BMFont filtered = font(kFont);
    const Case cases[] = {
        {"A\r\nB", "AB"},
        {"A x\tV", "A V"},
        {"\xC3"
         "A\x80\xFF",
         "A"},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(filtered.filterText(c.text), c.kept) << c.text;
    }
}

} // namespace
