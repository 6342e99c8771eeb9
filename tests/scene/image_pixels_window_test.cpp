// Image and nine-patch nodes drawn by the Direct3D 9 renderer into a real window on the virtual
// display, as the application draws its scene, and checked on the pixels of the back buffer.

#include "render/D3DWindowFixture.h"

#include "scene/Image.h"
#include "scene/Image9.h"
#include "scene/Node.h"
#include "scene/ResourceCache.h"

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

using tarn::Image;
using tarn::Image9;
using tarn::Node;
using tarn_test::closeRgb;
using tarn_test::D3DWindowTest;
using tarn_test::kBlack;
using tarn_test::kBlue;
using tarn_test::kGreen;
using tarn_test::kRed;
using tarn_test::kWhite;
using tarn_test::sameRgb;

constexpr D3DCOLOR kMagenta = 0xFFFF00FF;

const char* const kQuadrants = "tests/fixtures/scene/images/quadrants40x20.png";

// A window with the renderer, and the resource cache reading the fixture pictures with the atlas
// registered. Its frames hold textures of the window's device: each case loads them anew and forgets
// them at its end, so that no case inherits another's.
class ImagePixelsTest : public D3DWindowTest {
protected:
    void SetUp() override {
        D3DWindowTest::SetUp();
        prepareCache();
    }
    void TearDown() override {
        forgetCache();
        D3DWindowTest::TearDown();
    }

    void prepareCache() {
        forgetCache();
        cache.setSearchPaths({"tests/fixtures/scene/images"});
        cache.loadAtlas("ui.xml");
    }
    void forgetCache() {
        cache.clearFrames();
        cache.clearXmlCache();
        cache.setSearchPaths({});
    }

    std::shared_ptr<Node> loadScene(const std::string& path) {
        auto root = std::make_shared<Node>();
        root->loadFromFile(path);
        return root;
    }

    // One frame of the tree drawn as the application draws its scene; the back buffer before it is
    // presented.
    const std::vector<D3DCOLOR>& drawFrame(const std::shared_ptr<Node>& root) {
        beginFrame();
        root->render();
        return endFrame();
    }

    // The smallest rectangle holding every pixel that passes, and how many do.
    Found where(const std::vector<D3DCOLOR>& pixels, const std::function<bool(D3DCOLOR)>& test) const {
        Found found{{width, height, 0, 0}, 0};
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                if (test(at(pixels, x, y))) {
                    ++found.count;
                    found.bounds.left = std::min<LONG>(found.bounds.left, x);
                    found.bounds.top = std::min<LONG>(found.bounds.top, y);
                    found.bounds.right = std::max<LONG>(found.bounds.right, x + 1);
                    found.bounds.bottom = std::max<LONG>(found.bounds.bottom, y + 1);
                }
            }
        }
        return found;
    }

    // Everything that is not the cleared background.
    Found drawn(const std::vector<D3DCOLOR>& pixels) const {
        return where(pixels, [](D3DCOLOR pixel) { return (pixel & 0xFFFFFF) != 0; });
    }

    // Whether every pixel of the rectangle has the colour; names the first that has not.
    ::testing::AssertionResult allOf(const std::vector<D3DCOLOR>& pixels, const RECT& area,
                                     D3DCOLOR color) const {
        for (LONG y = area.top; y < area.bottom; ++y) {
            for (LONG x = area.left; x < area.right; ++x) {
                const ::testing::AssertionResult same = sameRgb(at(pixels, x, y), color);
                if (!same) {
                    return ::testing::AssertionFailure()
                           << "in " << area << " at (" << x << ", " << y << "): " << same.message();
                }
            }
        }
        return ::testing::AssertionSuccess();
    }

    tarn::ResourceCache& cache = tarn::ResourceCache::instance();
};

// --- A picture from a file, at its place and size, mirrored or not. ---

struct PictureCase {
    // The node of images.sg.xml.
    const char* node;
    // Its size on the screen.
    int width;
    int height;
    // The colours at the middle of its quadrants: top left, top right, bottom left, bottom right.
    D3DCOLOR quadrants[4];
};

void PrintTo(const PictureCase& picture, std::ostream* out) {
    *out << picture.node;
}

class PictureTest : public ImagePixelsTest, public ::testing::WithParamInterface<PictureCase> {};

TEST_P(PictureTest, FillsExactlyItsRectangleWithThePictureTheRightWayRound) {
    const PictureCase& picture = GetParam();
    auto root = loadScene("tests/fixtures/scene/images.sg.xml");
    ASSERT_TRUE(root->showOnlyChild(picture.node));
    auto image = std::dynamic_pointer_cast<Image>(root->findChild(picture.node, false));
    ASSERT_TRUE(image);
    const int left = 23;
    const int top = 31;
    image->setPosition(static_cast<float>(left), static_cast<float>(top));

    const std::vector<D3DCOLOR>& pixels = drawFrame(root);
    const Found area = drawn(pixels);
    EXPECT_EQ(area.bounds, (RECT{left, top, left + picture.width, top + picture.height}));
    EXPECT_EQ(area.count, picture.width * picture.height);
    for (int quadrant = 0; quadrant < 4; ++quadrant) {
        const int x = left + picture.width * (1 + 2 * (quadrant % 2)) / 4;
        const int y = top + picture.height * (1 + 2 * (quadrant / 2)) / 4;
        EXPECT_TRUE(sameRgb(at(pixels, x, y), picture.quadrants[quadrant]))
            << "quadrant " << quadrant << " at (" << x << ", " << y << ")";
    }
    EXPECT_EQ(at(pixels, left - 1, top - 1), kBlack);
    EXPECT_EQ(at(pixels, left + picture.width, top + picture.height), kBlack);
}

INSTANTIATE_TEST_SUITE_P(Image, PictureTest,
                         ::testing::Values(PictureCase{"natural", 40, 20, {kRed, kGreen, kBlue, kWhite}},
                                           PictureCase{"stretched", 100, 30, {kRed, kGreen, kBlue, kWhite}},
                                           // Left and right swap; so do top and bottom.
                                           PictureCase{"mirrorX", 40, 20, {kGreen, kRed, kWhite, kBlue}},
                                           PictureCase{"mirrorY", 40, 20, {kBlue, kWhite, kRed, kGreen}},
                                           PictureCase{"mirrorBoth", 80, 40, {kWhite, kBlue, kGreen, kRed}}),
                         [](const ::testing::TestParamInfo<PictureCase>& info) {
                             return std::string(info.param.node);
                         });

// --- A rectangle without a picture. ---

// The node's colour is in the rectangle's vertices and multiplied in again by the draw pass: half
// intensities come out at a quarter, over the black background.
TEST_F(ImagePixelsTest, RectangleFillsItsPlaceInItsColourAppliedTwice) {
    auto root = loadScene("tests/fixtures/scene/images.sg.xml");
    ASSERT_TRUE(root->showOnlyChild("rectangle"));
    // 10 x 5, red at half opacity.
    root->findChild("rectangle", false)->setPosition(5, 7);
    auto built = std::make_shared<Image>(glm::vec2(30, 12), tarn::Color(0xFFFF8000));
    built->setPosition(50, 60);
    root->addChild(built);

    const std::vector<D3DCOLOR>& pixels = drawFrame(root);
    const Found loaded = where(pixels, [](D3DCOLOR pixel) { return closeRgb(pixel, 0xFF400000); });
    EXPECT_EQ(loaded.bounds, (RECT{5, 7, 15, 12}));
    EXPECT_EQ(loaded.count, 10 * 5);
    const Found orange = where(pixels, [](D3DCOLOR pixel) { return closeRgb(pixel, 0xFFFF4000); });
    EXPECT_EQ(orange.bounds, (RECT{50, 60, 80, 72}));
    EXPECT_EQ(orange.count, 30 * 12);
    EXPECT_EQ(drawn(pixels).count, 10 * 5 + 30 * 12);
}

// --- Nine-patch panels. ---

struct NinePatchCase {
    const char* label;
    // The node of nine_patch.sg.xml (corner 10 over the 64 x 64 panel picture) and the size it gets.
    const char* node;
    int width;
    int height;
};

void PrintTo(const NinePatchCase& patch, std::ostream* out) {
    *out << patch.label;
}

class NinePatchTest : public ImagePixelsTest, public ::testing::WithParamInterface<NinePatchCase> {};

// The panel's red corners stay 10 x 10 pixels whatever the size; its green edges and white centre
// stretch to fill the rest. Next to the patch seams the linear filter blends neighbouring texels, so
// the stretched parts are checked from 3 pixels past each seam.
TEST_P(NinePatchTest, CornersKeepTheirSizeWhileEdgesAndCentreStretch) {
    const NinePatchCase& patch = GetParam();
    auto root = loadScene("tests/fixtures/scene/nine_patch.sg.xml");
    ASSERT_TRUE(root->showOnlyChild(patch.node));
    auto panel = std::dynamic_pointer_cast<Image9>(root->findChild(patch.node, false));
    ASSERT_TRUE(panel);
    ASSERT_EQ(panel->getCorner(), 10.0f);
    const LONG l = 20;
    const LONG t = 30;
    const LONG r = l + patch.width;
    const LONG b = t + patch.height;
    panel->setPosition(static_cast<float>(l), static_cast<float>(t));
    panel->setSize(glm::vec2(patch.width, patch.height));

    const std::vector<D3DCOLOR>& pixels = drawFrame(root);
    const Found area = drawn(pixels);
    EXPECT_EQ(area.bounds, (RECT{l, t, r, b}));
    EXPECT_EQ(area.count, patch.width * patch.height);

    EXPECT_EQ(find(pixels, kRed).count, 4 * 10 * 10);
    EXPECT_TRUE(allOf(pixels, {l, t, l + 10, t + 10}, kRed));
    EXPECT_TRUE(allOf(pixels, {r - 10, t, r, t + 10}, kRed));
    EXPECT_TRUE(allOf(pixels, {l, b - 10, l + 10, b}, kRed));
    EXPECT_TRUE(allOf(pixels, {r - 10, b - 10, r, b}, kRed));

    const LONG m = 10 + 3;
    EXPECT_TRUE(allOf(pixels, {l + m, t, r - m, t + 10}, kGreen)) << "top edge";
    EXPECT_TRUE(allOf(pixels, {l + m, b - 10, r - m, b}, kGreen)) << "bottom edge";
    EXPECT_TRUE(allOf(pixels, {l, t + m, l + 10, b - m}, kGreen)) << "left edge";
    EXPECT_TRUE(allOf(pixels, {r - 10, t + m, r, b - m}, kGreen)) << "right edge";
    EXPECT_TRUE(allOf(pixels, {l + m, t + m, r - m, b - m}, kWhite)) << "centre";
}

INSTANTIATE_TEST_SUITE_P(Image9, NinePatchTest,
                         ::testing::Values(NinePatchCase{"file_wider", "panel", 200, 64},
                                           NinePatchCase{"file_wider_and_taller", "panel", 240, 120},
                                           // The same panel as a sprite on the right half of an atlas page.
                                           NinePatchCase{"atlas_sprite_wider", "sprite", 200, 64}),
                         [](const ::testing::TestParamInfo<NinePatchCase>& info) {
                             return std::string(info.param.label);
                         });

// --- Clipping. ---

struct ClipCase {
    const char* label;
    glm::vec2 design;
    glm::vec2 window;
    bool fullscreen;
    // Window pixels per design unit, and where design (0, 0) lies in the window.
    int scale;
    int offsetX;
};

void PrintTo(const ClipCase& clip, std::ostream* out) {
    *out << clip.label;
}

class ClipTest : public ImagePixelsTest, public ::testing::WithParamInterface<ClipCase> {
protected:
    void SetUp() override {
        const ClipCase& clip = GetParam();
        openShared(clip.design, clip.window, clip.fullscreen);
        prepareCache();
    }

    // A design point in window pixels.
    int windowX(int x) const { return x * GetParam().scale + GetParam().offsetX; }
    int windowY(int y) const { return y * GetParam().scale; }
};

// A picture far larger than its clipping parent shows exactly the parent's rectangle, wherever the
// ancestors put it and however design units map to window pixels; a sibling drawn after the
// clipping parent is not clipped.
TEST_P(ClipTest, ImageInAClippingParentIsCutExactlyAtTheParentsRectangle) {
    ASSERT_EQ(application->getInputScale(), glm::vec2(1.0f / static_cast<float>(GetParam().scale)));
    ASSERT_EQ(application->getInputOffset(), glm::vec2(static_cast<float>(GetParam().offsetX), 0.0f));
    auto root = std::make_shared<Node>();
    auto holder = std::make_shared<Node>();
    holder->setPosition(30, 20);
    root->addChild(holder);
    auto clipper = std::make_shared<Node>();
    clipper->setPosition(40, 30);
    clipper->setSize(glm::vec2(60, 40));
    clipper->setClipping(true);
    holder->addChild(clipper);
    // The quadrants at five times their size: the red one spans (-50, -20)-(50, 30) of the parent.
    auto picture = std::make_shared<Image>(kQuadrants);
    picture->setSize(glm::vec2(200, 100));
    picture->setPosition(-50, -20);
    clipper->addChild(picture);
    auto sibling = std::make_shared<Image>(glm::vec2(20, 10), tarn::Color(kMagenta));
    sibling->setPosition(120, 0);
    holder->addChild(sibling);

    const std::vector<D3DCOLOR>& pixels = drawFrame(root);
    // The parent's rectangle in design units: (70, 50)-(130, 90).
    const RECT clipped{windowX(70), windowY(50), windowX(130), windowY(90)};
    const Found shown =
        where(pixels, [](D3DCOLOR pixel) { return (pixel & 0xFFFFFF) != 0 && !closeRgb(pixel, kMagenta); });
    EXPECT_EQ(shown.bounds, clipped);
    EXPECT_EQ(shown.count, (clipped.right - clipped.left) * (clipped.bottom - clipped.top));
    // The picture stays where it was placed: red in the parent's top left, white at its bottom right.
    EXPECT_TRUE(sameRgb(at(pixels, windowX(70 + 25), windowY(50 + 15)), kRed));
    EXPECT_TRUE(sameRgb(at(pixels, windowX(70 + 55), windowY(50 + 35)), kWhite));

    const Found after = find(pixels, kMagenta);
    EXPECT_EQ(after.bounds, (RECT{windowX(150), windowY(20), windowX(170), windowY(30)}));
    EXPECT_EQ(after.count, 20 * 10 * GetParam().scale * GetParam().scale);
}

// Letterboxed: 952 x 600 on the 1920 x 1200 display is shown at twice its size, 8 pixels from the left.
INSTANTIATE_TEST_SUITE_P(
    Image, ClipTest,
    ::testing::Values(ClipCase{"window_pixels", {320, 240}, {320, 240}, false, 1, 0},
                      ClipCase{"window_twice_the_design", {320, 240}, {640, 480}, false, 2, 0},
                      ClipCase{"letterboxed_fullscreen", {952, 600}, {952, 600}, true, 2, 8}),
    [](const ::testing::TestParamInfo<ClipCase>& info) { return std::string(info.param.label); });

} // namespace
