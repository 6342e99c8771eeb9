#include "ImageFixture.h"
#include "scene/Image9.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

using tarn::Image9;
using tarn::Rect;
using tarn_test::ImageFixture;
using tarn_test::positionBounds;

const char* const kScene = "tests/fixtures/scene/nine_patch.sg.xml";

// Where each of the sixteen vertices sits in the 4 x 4 grid of the nine-patch: column, row.
const int kGrid[16][2] = {{0, 0}, {3, 0}, {3, 3}, {0, 3}, {1, 0}, {2, 0}, {0, 1}, {1, 1},
                          {2, 1}, {3, 1}, {0, 2}, {1, 2}, {2, 2}, {3, 2}, {1, 3}, {2, 3}};

const std::vector<uint16_t> kIndices = {
    0,  4, 6,  6, 4, 7,  4,  5, 7,  7,  5,  8, 5, 1,  8,  8,  1,  9,  6,  7,  10, 10, 7,  11, 7,  8,  11,
    11, 8, 12, 8, 9, 12, 12, 9, 13, 10, 11, 3, 3, 11, 14, 11, 12, 14, 14, 12, 15, 12, 13, 15, 15, 13, 2,
};

struct NinePatchCase {
    const char* label;
    const char* node;
    // Applied after loading and entering the stage; (-1, -1) for none.
    glm::vec2 resize;
    // The grid lines across and down, and where they cut the texture.
    float xs[4];
    float ys[4];
    float us[4];
    float vs[4];
};

void PrintTo(const NinePatchCase& patch, std::ostream* out) {
    *out << patch.label;
}

// The 64 x 64 panel cut at 10 pixels: 10/64 and 54/64 of the texture.
constexpr float kCut = 10.0f / 64;
// The panel sprite covers the right half of its atlas page across and all of it down.
constexpr float kSpriteCut = kCut * 0.5f;

const NinePatchCase kPatches[] = {
    // Loaded with "flip_x", which a nine-patch ignores.
    {"loaded",
     "panel",
     {-1, -1},
     {0, 10, 90, 100},
     {0, 10, 30, 40},
     {0, kCut, 1 - kCut, 1},
     {0, kCut, 1 - kCut, 1}},
    {"wider",
     "panel",
     {200, 40},
     {0, 10, 190, 200},
     {0, 10, 30, 40},
     {0, kCut, 1 - kCut, 1},
     {0, kCut, 1 - kCut, 1}},
    {"taller",
     "panel",
     {30, 100},
     {0, 10, 20, 30},
     {0, 10, 90, 100},
     {0, kCut, 1 - kCut, 1},
     {0, kCut, 1 - kCut, 1}},
    // A corner over half the size is not limited: the middle column and row turn inside out.
    {"cramped",
     "panel",
     {15, 15},
     {0, 10, 5, 15},
     {0, 10, 5, 15},
     {0, kCut, 1 - kCut, 1},
     {0, kCut, 1 - kCut, 1}},
    // A 40 x 20 picture: the same corner is a larger share of its height than of its width.
    {"oblong",
     "oblong",
     {-1, -1},
     {0, 5, 95, 100},
     {0, 5, 35, 40},
     {0, 5.0f / 40, 35.0f / 40, 1},
     {0, 0.25f, 0.75f, 1}},
    {"atlasSprite",
     "sprite",
     {-1, -1},
     {0, 10, 90, 100},
     {0, 10, 30, 40},
     {0.5f, 0.5f + kSpriteCut, 1 - kSpriteCut, 1},
     {0, kCut, 1 - kCut, 1}},
    // Filling the 400 x 300 root when it enters the stage rebuilds the patch at that size.
    {"filling",
     "filling",
     {-1, -1},
     {0, 8, 392, 400},
     {0, 8, 292, 300},
     {0, 8.0f / 64, 56.0f / 64, 1},
     {0, 8.0f / 64, 56.0f / 64, 1}},
};

class NinePatchGeometry : public ImageFixture, public testing::WithParamInterface<NinePatchCase> {};
class NinePatchNode : public ImageFixture {};

TEST_P(NinePatchGeometry, CornersKeepTheirSizeWhileEdgesAndCentreStretch) {
    const NinePatchCase& expected = GetParam();
    auto root = loadScene(kScene);
    root->enterStage();
    auto patch = child<Image9>(root, expected.node);
    ASSERT_TRUE(patch);
    if (expected.resize.x >= 0) {
        patch->setSize(expected.resize);
    }
    const tarn::SpriteFrame& shown = patch->getDisplayedFrame();
    EXPECT_EQ(shown.getTexture(), patch->getSourceFrame().getTexture());
    ASSERT_TRUE(shown.getTexture());
    const std::vector<tarn::Vertex>& vertices = shown.getMesh().vertices;
    ASSERT_EQ(vertices.size(), 16u);
    for (size_t i = 0; i < 16; ++i) {
        const int column = kGrid[i][0];
        const int row = kGrid[i][1];
        EXPECT_EQ(glm::vec2(vertices[i].x, vertices[i].y), glm::vec2(expected.xs[column], expected.ys[row]))
            << "position of vertex " << i;
        EXPECT_NEAR(vertices[i].u, expected.us[column], 1e-6f) << "u of vertex " << i;
        EXPECT_NEAR(vertices[i].v, expected.vs[row], 1e-6f) << "v of vertex " << i;
        EXPECT_EQ(vertices[i].color.value, 0xFFFFFFFFu);
    }
    EXPECT_EQ(shown.getMesh().indices, kIndices);

    // Unless the corners overlap, the nine patches tile the node exactly once.
    const float width = expected.xs[3];
    const float height = expected.ys[3];
    if (expected.xs[1] <= expected.xs[2] && expected.ys[1] <= expected.ys[2]) {
        float area = 0;
        for (size_t t = 0; t + 2 < kIndices.size(); t += 3) {
            const tarn::Vertex& a = vertices[kIndices[t]];
            const tarn::Vertex& b = vertices[kIndices[t + 1]];
            const tarn::Vertex& c = vertices[kIndices[t + 2]];
            area += std::abs((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y)) * 0.5f;
        }
        EXPECT_FLOAT_EQ(area, width * height);
    }
}

INSTANTIATE_TEST_SUITE_P(SceneFile, NinePatchGeometry, testing::ValuesIn(kPatches),
                         [](const testing::TestParamInfo<NinePatchCase>& info) { return info.param.label; });

TEST_F(NinePatchNode, DrawsItsPatchesPlacedByTheNodeAndClippedByAClippingParent) {
    auto root = loadScene(kScene);
    auto patch = child<Image9>(root, "panel");
    ASSERT_TRUE(patch);
    auto clip = std::make_shared<tarn::Node>();
    clip->setPosition(20, 30);
    clip->setSize({60, 25});
    clip->setClipping(true);
    clip->addChild(patch);
    patch->setPosition(5, 6);
    drawFrame(clip);

    ASSERT_EQ(renderer.batches.size(), 1u);
    const auto& batch = renderer.batches[0];
    EXPECT_EQ(batch.texture, patch->getSourceFrame().getTexture());
    EXPECT_TRUE(batch.clipEnabled);
    EXPECT_EQ(batch.clip, Rect(20, 30, 60, 25));
    ASSERT_EQ(batch.vertices.size(), 16u);
    EXPECT_EQ(batch.indices, kIndices);
    // The inner bottom-right corner of the panel, (90, 30) in its own space.
    EXPECT_EQ(glm::vec2(batch.vertices[12].x, batch.vertices[12].y), glm::vec2(115, 66));
    EXPECT_EQ(positionBounds(batch.vertices), Rect(25, 36, 100, 40));
}

// Resized several times between two drawings, it draws the patches of the last size, the corners
// unstretched.
TEST_F(NinePatchNode, DrawsThePatchesOfItsLastSize) {
    auto root = loadScene(kScene);
    auto patch = child<Image9>(root, "panel");
    ASSERT_TRUE(patch);
    auto holder = std::make_shared<tarn::Node>();
    holder->addChild(patch);
    patch->setSize({300, 10});
    patch->setSize({150, 60});
    drawFrame(holder);
    ASSERT_EQ(renderer.batches.size(), 1u);
    const auto& vertices = renderer.batches[0].vertices;
    ASSERT_EQ(vertices.size(), 16u);
    EXPECT_EQ(positionBounds(vertices), Rect(0, 0, 150, 60));
    const float corner = patch->getCorner();
    EXPECT_EQ(glm::vec2(vertices[12].x, vertices[12].y), glm::vec2(150 - corner, 60 - corner));
}

// Without a corner, or without a texture, the frame built at loading is kept through resizes.
TEST_F(NinePatchNode, IsBuiltOnceAtLoadingWithoutACornerOrATexture) {
    auto root = loadScene(kScene);
    for (const char* name : {"flat", "untextured"}) {
        auto patch = child<Image9>(root, name);
        ASSERT_TRUE(patch);
        ASSERT_EQ(patch->getDisplayedFrame().getMesh().vertices.size(), 16u) << name;
        patch->setSize({200, 80});
        EXPECT_EQ(positionBounds(patch->getDisplayedFrame()), Rect(0, 0, 100, 40)) << name;
    }
}

TEST_F(NinePatchNode, WithoutAPictureItDrawsUntexturedInTheNodesColour) {
    auto root = loadScene(kScene);
    auto patch = child<Image9>(root, "untextured");
    ASSERT_TRUE(patch);
    auto holder = std::make_shared<tarn::Node>();
    holder->addChild(patch);
    drawFrame(holder);
    ASSERT_EQ(renderer.batches.size(), 1u);
    const auto& batch = renderer.batches[0];
    EXPECT_FALSE(batch.texture);
    ASSERT_EQ(batch.vertices.size(), 16u);
    EXPECT_EQ(batch.indices, kIndices);
    for (const tarn::Vertex& vertex : batch.vertices) {
        EXPECT_EQ(vertex.color.value, 0xFFFF0000u);
        // No picture gives no logical size to divide by.
        EXPECT_TRUE(std::isfinite(vertex.u) && std::isfinite(vertex.v));
    }
}

TEST_F(NinePatchNode, AMissingPictureIsLoggedAndDrawsNothing) {
    testing::internal::CaptureStdout();
    auto root = loadScene(kScene);
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("nothing_here.png"), std::string::npos) << log;
    auto patch = child<Image9>(root, "missing");
    ASSERT_TRUE(patch);
    for (const tarn::Vertex& vertex : patch->getDisplayedFrame().getMesh().vertices) {
        EXPECT_TRUE(std::isfinite(vertex.u) && std::isfinite(vertex.v));
    }
    auto holder = std::make_shared<tarn::Node>();
    holder->addChild(patch);
    drawFrame(holder);
    EXPECT_TRUE(renderer.batches.empty());
}

TEST_F(NinePatchNode, ACornerThatIsNoNumberIsLoggedAndLeftAtZero) {
    testing::internal::CaptureStdout();
    auto root = loadScene(kScene);
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("\"corner\" is not a number: \"wide\""), std::string::npos) << log;
    auto patch = child<Image9>(root, "badCorner");
    ASSERT_TRUE(patch);
    EXPECT_EQ(patch->getCorner(), 0.0f);
    EXPECT_EQ(positionBounds(patch->getDisplayedFrame()), Rect(0, 0, 100, 40));
}

} // namespace
