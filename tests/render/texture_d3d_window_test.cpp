// Bitmaps of every pixel format uploaded to the Direct3D 9 device and drawn one texel per pixel,
// A8 coverage, trimmed atlas sprites, and the life of textures made on a worker thread or dropped
// while the device still draws with them.

#include "D3DWindowFixture.h"

#include "render/SpriteFrame.h"
#include "render/d3d/TextureD3D.h"

#include <tinyxml2.h>

#include <thread>

namespace {

using tarn::Color;
using tarn_test::D3DWindowTest;
using tarn_test::rectangle;
using tarn_test::sameRgb;

struct UploadCase {
    const char* name;
    const char* path;
    tarn::PixelFormat format;
    int width;
    // Expected back-buffer colours over black, rows from the top.
    std::vector<D3DCOLOR> expected;
};

class UploadTest : public D3DWindowTest, public ::testing::WithParamInterface<UploadCase> {};

TEST_P(UploadTest, BitmapShowsItsPixels) {
    const UploadCase& c = GetParam();
    auto bitmap = std::make_shared<tarn::Bitmap>(std::string("tests/fixtures/render/") + c.path, c.format);
    ASSERT_EQ(bitmap->width, c.width);
    const auto texture = upload(bitmap);
    ASSERT_NE(static_cast<tarn::d3d::TextureD3D&>(*texture).getDeviceTexture(), nullptr);
    EXPECT_EQ(texture->width, static_cast<uint32_t>(bitmap->width));
    EXPECT_EQ(texture->height, static_cast<uint32_t>(bitmap->height));
    beginFrame();
    tarn::SpriteFrame frame(texture);
    render->setTransform(glm::translate(glm::mat4(1.0f), glm::vec3(10.0f, 20.0f, 0.0f)));
    frame.draw();
    const std::vector<D3DCOLOR>& pixels = endFrame();
    for (size_t i = 0; i < c.expected.size(); ++i) {
        const int x = 10 + static_cast<int>(i) % c.width;
        const int y = 20 + static_cast<int>(i) / c.width;
        EXPECT_TRUE(sameRgb(at(pixels, x, y), c.expected[i])) << "pixel " << i;
    }
    // Nothing beyond the image.
    EXPECT_EQ(at(pixels, 10 + c.width, 20) & 0xFFFFFF, 0u);
}

// rgb_3x2.png: red, green, blue / white, black, grey 128. rgba_2x2.png: orange, green at alpha 0x80 /
// transparent blue, white. square565.bin: blue, green, red, white. grey_alpha_1x1.png: grey 0x40 at
// alpha 0xC0.
INSTANTIATE_TEST_SUITE_P(
    TextureD3D, UploadTest,
    ::testing::Values(UploadCase{"rgb888",
                                 "rgb_3x2.png",
                                 tarn::PIXEL_FORMAT_RGB888,
                                 3,
                                 {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF, 0xFF000000, 0xFF808080}},
                      UploadCase{"rgba8888",
                                 "rgba_2x2.png",
                                 tarn::PIXEL_FORMAT_RGBA8888,
                                 2,
                                 {0xFFFF8000, 0xFF008000, 0xFF000000, 0xFFFFFFFF}},
                      // Four bits a channel: 0x80 becomes 0x88, and green's alpha 0x8 is 0x88 of 0xFF.
                      UploadCase{"rgba4444",
                                 "rgba_2x2.png",
                                 tarn::PIXEL_FORMAT_RGBA4444,
                                 2,
                                 {0xFFFF8800, 0xFF008800, 0xFF000000, 0xFFFFFFFF}},
                      // Five bits a channel and one of alpha: 0x80 becomes 0x84, alpha 0x80 is opaque.
                      UploadCase{"rgba5551",
                                 "rgba_2x2.png",
                                 tarn::PIXEL_FORMAT_RGBA5551,
                                 2,
                                 {0xFFFF8400, 0xFF00FF00, 0xFF000000, 0xFFFFFFFF}},
                      UploadCase{"rgb565",
                                 "data/raw/square565.bin",
                                 tarn::PIXEL_FORMAT_RGB565,
                                 2,
                                 {0xFF0000FF, 0xFF00FF00, 0xFFFF0000, 0xFFFFFFFF}},
                      UploadCase{
                          "grey_alpha", "grey_alpha_1x1.png", tarn::PIXEL_FORMAT_NONE, 1, {0xFF303030}}),
    [](const ::testing::TestParamInfo<UploadCase>& info) { return std::string(info.param.name); });

// Glyph coverage: the colour is the vertex colour and the alpha the texture's alone, so the vertex
// alpha does not fade it.
TEST_F(D3DWindowTest, AlphaTextureShowsTheVertexColourWithTheTexturesAlpha) {
    const auto glyphs = upload(tarn_test::bitmapOf({0xFF, 0x80, 0x00}, 3, 1, tarn::PIXEL_FORMAT_A8));
    beginFrame();
    render->bindTexture(glyphs);
    render->drawVertexData(rectangle(10, 10, 3, 1, Color(0x40FF0000)));
    const std::vector<D3DCOLOR>& pixels = endFrame();
    EXPECT_TRUE(sameRgb(at(pixels, 10, 10), 0xFFFF0000));
    EXPECT_TRUE(sameRgb(at(pixels, 11, 10), 0xFF800000));
    EXPECT_EQ(at(pixels, 12, 10) & 0xFFFFFF, 0u);
}

// Shapes without a texture drawn after glyphs keep their own alpha.
TEST_F(D3DWindowTest, UntexturedShapeAfterGlyphsKeepsItsAlpha) {
    const auto glyphs = upload(tarn_test::bitmapOf({0xFF}, 1, 1, tarn::PIXEL_FORMAT_A8));
    beginFrame();
    render->bindTexture(glyphs);
    render->drawVertexData(rectangle(0, 0, 1, 1, Color(0xFFFFFFFF)));
    render->unbindTexture();
    render->drawVertexData(rectangle(10, 10, 20, 20, Color(0x80FFFFFF)));
    EXPECT_TRUE(sameRgb(at(endFrame(), 15, 15), 0xFF808080));
}

// A trimmed sprite: its 4 x 3 rectangle at (4, 2) of the atlas sits 10 right and 6 down within its
// untrimmed 20 x 20 frame.
TEST_F(D3DWindowTest, TrimmedAtlasSpriteSitsAtItsOffset) {
    std::vector<uint8_t> pixels(16 * 8 * 4, 0);
    for (int y = 2; y < 5; ++y) {
        for (int x = 4; x < 8; ++x) {
            uint8_t* p = &pixels[static_cast<size_t>((y * 16 + x) * 4)];
            p[0] = 0xFF;
            p[3] = 0xFF;
        }
    }
    const auto atlas = upload(tarn_test::bitmapOf(pixels, 16, 8, tarn::PIXEL_FORMAT_RGBA8888));
    tinyxml2::XMLDocument document;
    document.Parse(R"(<sprite n="s" x="4" y="2" w="4" h="3" oX="10" oY="6" oW="20" oH="20"/>)");
    const tarn::SpriteFrame frame(atlas, document.FirstChildElement("sprite"), 1.0f);
    EXPECT_EQ(frame.getSize(), glm::vec2(20.0f, 20.0f));
    beginFrame();
    render->setTransform(glm::translate(glm::mat4(1.0f), glm::vec3(50.0f, 40.0f, 0.0f)));
    frame.draw();
    const tarn_test::D3DWindowTest::Found found = find(endFrame(), 0xFFFF0000);
    EXPECT_EQ(found.bounds, (RECT{60, 46, 64, 49}));
    EXPECT_EQ(found.count, 12);
}

// The loading screen's worker makes textures; only the upload on the main thread reaches the device.
TEST_F(D3DWindowTest, TextureMadeOnAWorkerThreadUploadsOnTheMainThread) {
    std::shared_ptr<tarn::Texture> texture;
    std::thread worker([this, &texture] {
        texture = render->createTexture();
        texture->setBitmap(tarn_test::bitmapOf({0x00, 0x00, 0xFF, 0xFF}, 1, 1, tarn::PIXEL_FORMAT_RGBA8888));
    });
    worker.join();
    auto& made = static_cast<tarn::d3d::TextureD3D&>(*texture);
    EXPECT_EQ(made.getDeviceTexture(), nullptr);
    texture->upload();
    IDirect3DTexture9* deviceTexture = made.getDeviceTexture();
    ASSERT_NE(deviceTexture, nullptr);
    texture->upload();
    EXPECT_EQ(made.getDeviceTexture(), deviceTexture) << "a second upload does nothing";
    beginFrame();
    tarn::SpriteFrame(texture).draw();
    EXPECT_EQ(at(endFrame(), 0, 0), 0xFF0000FFu);
}

// A bitmap whose bytes do not cover its size is not read past its end; it draws untextured.
TEST_F(D3DWindowTest, BitmapShorterThanItsSizeIsNotUploaded) {
    for (tarn::PixelFormat format : {tarn::PIXEL_FORMAT_RGBA8888, tarn::PIXEL_FORMAT_RGB888,
                                     tarn::PIXEL_FORMAT_RGBA4444, tarn::PIXEL_FORMAT_A8}) {
        testing::internal::CaptureStdout();
        const auto texture = upload(tarn_test::bitmapOf(std::vector<uint8_t>(15, 0x7F), 4, 4, format));
        const std::string output = testing::internal::GetCapturedStdout();
        EXPECT_EQ(static_cast<tarn::d3d::TextureD3D&>(*texture).getDeviceTexture(), nullptr) << format;
        EXPECT_NE(output.find("fewer than its pixels need"), std::string::npos) << output;
    }
}

// A texture the device cannot hold (wider than any texture it makes) draws its batches untextured,
// in the vertex colour.
TEST_F(D3DWindowTest, TextureTheDeviceCannotMakeDrawsUntextured) {
    const int tooWide = 1 << 16;
    const auto texture = upload(tarn_test::bitmapOf(std::vector<uint8_t>(static_cast<size_t>(tooWide) * 4, 0),
                                                    tooWide, 1, tarn::PIXEL_FORMAT_RGBA8888));
    EXPECT_EQ(static_cast<tarn::d3d::TextureD3D&>(*texture).getDeviceTexture(), nullptr);
    beginFrame();
    render->bindTexture(texture);
    render->drawVertexData(rectangle(10, 10, 4, 4, Color(0xFF00FF00)));
    EXPECT_EQ(at(endFrame(), 11, 11), 0xFF00FF00u);
}

// The device keeps a texture it was told to draw with until another replaces it, so a texture
// dropped right after its last batch stays valid for the device (the sanitizer would see otherwise).
TEST_F(D3DWindowTest, TextureDroppedAfterItsLastBatchOutlivesItsUseOnTheDevice) {
    auto texture = upload(tarn_test::bitmapOf({0xFF, 0x00, 0x00, 0xFF}, 1, 1, tarn::PIXEL_FORMAT_RGBA8888));
    beginFrame();
    render->bindTexture(texture);
    render->drawVertexData(rectangle(0, 0, 4, 4, Color(0xFFFFFFFF)));
    render->unbindTexture();
    texture.reset();
    render->drawVertexData(rectangle(10, 10, 4, 4, Color(0xFF00FF00)));
    const std::vector<D3DCOLOR>& pixels = endFrame();
    EXPECT_EQ(at(pixels, 1, 1), 0xFFFF0000u);
    EXPECT_EQ(at(pixels, 11, 11), 0xFF00FF00u);
}

// A texture keeps the device it was made for: the cache holds textures for the whole run, so one may
// outlive its renderer and still upload, draw and go without reaching a freed device.
TEST_F(D3DWindowTest, TextureOutlivesItsRenderer) {
    auto second = std::make_unique<tarn::d3d::RenderD3D>(application->getWindowSize());
    second->setup();
    ASSERT_NE(second->getDevice(), nullptr);
    IDirect3DDevice9* device = second->getDevice();
    const ULONG before = device->AddRef() - 1;
    device->Release();
    std::shared_ptr<tarn::Texture> texture = second->createTexture();
    texture->setBitmap(tarn_test::bitmapOf({0x00, 0xFF, 0x00, 0xFF}, 1, 1, tarn::PIXEL_FORMAT_RGBA8888));
    EXPECT_EQ(device->AddRef() - 1, before + 1) << "the texture holds the device";
    device->Release();
    second.reset();
    texture->upload();
    EXPECT_NE(static_cast<tarn::d3d::TextureD3D&>(*texture).getDeviceTexture(), nullptr);
    texture.reset();
    // The window's own renderer draws on.
    beginFrame();
    render->drawVertexData(rectangle(10, 10, 4, 4, Color(0xFF00FF00)));
    EXPECT_EQ(at(endFrame(), 11, 11), 0xFF00FF00u);
}

} // namespace
