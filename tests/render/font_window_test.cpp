// Text of the three font kinds drawn by the Direct3D 9 renderer into a real window, checked on the
// pixels of the back buffer.

#include "D3DWindowFixture.h"
#include "render/fonts/BMFont.h"
#include "render/fonts/EasyFont.h"
#include "render/fonts/TTFFont.h"
#include "scene/ResourceCache.h"

#include <tinyxml2.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

using tarn::Color;
using tarn_test::D3DWindowTest;
using tarn_test::kGreen;
using tarn_test::kWhite;

// TrueType glyphs are A8 coverage: drawn through the device's A8 stage they take the renderer's
// colour, full where a glyph covers a pixel and nothing where none does.
TEST_F(D3DWindowTest, TrueTypeTextIsDrawnInTheRenderersColour) {
    tarn::TTFFont font("data/fonts/clearsans_medium.ttf", 38.0f);
    ASSERT_FALSE(font.isEmpty());
    font.uploadTextures();
    const std::string text = "Tally";
    const glm::vec2 size = font.measureText(text);
    const float baseline = 100.0f;
    float top = baseline;
    float bottom = baseline;
    for (char letter : text) {
        const tarn::Glyph& glyph = *font.glyph(static_cast<uint32_t>(letter));
        top = std::min(top, baseline + glyph.quad[0].y);
        bottom = std::max(bottom, baseline + glyph.quad[3].y);
    }
    beginFrame();
    render->setColor(Color(kGreen));
    font.drawAt({20.0f, baseline, 0.0f}, text);
    const std::vector<D3DCOLOR>& pixels = endFrame();

    EXPECT_GT(find(pixels, kGreen).count, 50);
    RECT lit{width, height, 0, 0};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const D3DCOLOR pixel = at(pixels, x, y);
            if ((pixel & 0xFFFFFF) == 0) {
                continue;
            }
            ASSERT_EQ(pixel & 0xFF00FF, 0u) << x << ", " << y;
            lit.left = std::min<LONG>(lit.left, x);
            lit.top = std::min<LONG>(lit.top, y);
            lit.right = std::max<LONG>(lit.right, x + 1);
            lit.bottom = std::max<LONG>(lit.bottom, y + 1);
        }
    }
    EXPECT_GE(lit.left, 20);
    EXPECT_LE(lit.right, 20 + static_cast<LONG>(size.x) + 2);
    EXPECT_NEAR(lit.top, top, 1.0);
    EXPECT_NEAR(lit.bottom, bottom, 1.0);
    EXPECT_LT(lit.bottom, baseline + (font.lineHeight() - font.base()) + 1);
}

// A bitmap-font glyph's top edge lies at baseline - base + yoffset, its left edge at pen + xoffset.
TEST_F(D3DWindowTest, BitmapGlyphHangsFromTheTopOfItsLine) {
    std::string pattern = (std::filesystem::temp_directory_path() / "tarn-bmwindow-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    std::filesystem::create_directories(pattern + "/data/fonts");
    std::ofstream(pattern + "/data/fonts/white.raw", std::ios::binary) << std::string(64 * 64 * 4, '\xFF');
    tarn::ResourceCache::instance().setSearchPaths({pattern});
    tinyxml2::XMLDocument document;
    document.Parse(R"(<font><common lineHeight="40" base="30"/><pages><page id="0" file="white.raw"/></pages>
      <chars><char id="65" x="0" y="0" width="8" height="10" xoffset="2" yoffset="5" xadvance="10"/></chars>
      <kernings/></font>)");
    tarn::BMFont font(document.FirstChildElement());
    tarn::ResourceCache::instance().setSearchPaths({});
    tarn::ResourceCache::instance().clearFrames();
    std::filesystem::remove_all(pattern);
    font.uploadTextures();
    beginFrame();
    font.drawAt({50.0f, 100.0f, 0.0f}, "A\nA");
    const Found found = find(endFrame(), kWhite);
    // The second line starts at x = 0, one line lower.
    EXPECT_EQ(found.bounds, (RECT{2, 75, 60, 125}));
    EXPECT_EQ(found.count, 2 * 8 * 10);
}

// The built-in font hangs its text three quarters of the text's height above the position.
TEST_F(D3DWindowTest, BuiltInFontTextSitsAtItsPlace) {
    tarn::EasyFont font;
    beginFrame();
    font.drawAt({40.0f, 80.0f, 0.0f}, "HH");
    const Found found = find(endFrame(), kWhite);
    EXPECT_GT(found.count, 0);
    EXPECT_EQ(found.bounds.left, 40);
    EXPECT_EQ(found.bounds.top, 80 - 9);
    EXPECT_LE(found.bounds.bottom, 80);
    EXPECT_LE(found.bounds.right, 40 + static_cast<LONG>(font.measureText("HH").x));
}

} // namespace
