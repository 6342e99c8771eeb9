/*
 * Checks how image nodes take their size, picture and mirroring, and what they submit when drawn,
 * without opening a window. Scenes come from a fixture file or are built in code; drawFrame passes
 * them to a headless renderer, and the assertions read the texture, vertices, indices and clip
 * left in its batches. Two views of an image recur: the source frame, which is the picture as set,
 * and the displayed frame, which is that picture fitted to the node's size. Tables drive the cases
 * that load nodes by name, while the other tests step through size changes, frame changes and
 * draws whose order matters.
 */
#include "ImageFixture.h"
#include "render/HeadlessRender.h"
#include "scene/Image.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>

namespace {

using tarn::Image;
using tarn::Rect;
using tarn_test::ImageFixture;
using tarn_test::positionBounds;
using tarn_test::uvAt;

// Used directly as a frame name: the cache and the Image constructor accept a picture's path as
// well as a sprite name such as test_ui_panel.
const char* const kQuadrants = "tests/fixtures/scene/images/quadrants40x20.png";

// What one node of images.sg.xml must look like straight after loading, before any draw.
struct LoadedImage {
    const char* name;
    glm::vec2 size;
    // True when the size counts as explicit; false when it was adopted from the picture, in which
    // case a later frame may replace it.
    bool sizeSet;
    // Position and size of the visible quad in the node's own units. It can be smaller than the
    // node: trimmedMirror is 50 x 30, yet its quad is 40 x 20 starting at (4, 2).
    Rect bounds;
    // The texture coordinates shown at the top-left corner of the bounds.
    glm::vec2 topLeftUV;
};

// Each name serves both as the node looked up in the scene and as the test's suffix, so it has to
// be unique and use only characters GoogleTest accepts. The fractions divide by powers of two, 40
// / 128 being 0.3125 and 32 / 64 being 0.5, so floats hold them exactly and plain equality works.
const LoadedImage kLoadedImages[] = {
    {"natural", {40, 20}, false, {0, 0, 40, 20}, {0, 0}},
    {"stretched", {100, 30}, true, {0, 0, 100, 30}, {0, 0}},
    // The height stays 0, and the picture is squashed to nothing.
    {"onlyWidth", {80, 0}, true, {0, 0, 80, 0}, {0, 0}},
    // The width that is no number is left alone, so the picture's size is taken.
    {"badWidth", {40, 20}, false, {0, 0, 40, 20}, {0, 0}},
    {"mirrorX", {40, 20}, false, {0, 0, 40, 20}, {1, 0}},
    {"mirrorY", {40, 20}, false, {0, 0, 40, 20}, {0, 1}},
    {"mirrorBoth", {80, 40}, true, {0, 0, 80, 40}, {1, 1}},
    // The panel sprite sits on the right half of a 128 x 64 page.
    {"sprite", {64, 64}, false, {0, 0, 64, 64}, {0.5f, 0}},
    // A trimmed sprite mirrors within its own bounds: it stays in place, its texture turns round.
    {"trimmedMirror", {50, 30}, false, {4, 2, 40, 20}, {40.0f / 128, 32.0f / 64}},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the
// type. Without it a failure would print the struct as raw bytes.
void PrintTo(const LoadedImage& image, std::ostream* out) {
    *out << image.name;
}

// The parameter interface is mixed in separately because ImageFixture already supplies the test
// base class.
class ImageLoading : public ImageFixture, public testing::WithParamInterface<LoadedImage> {};
class ImageNode : public ImageFixture {};

TEST_P(ImageLoading, TakesSizeMirroringAndPictureFromItsAttributesWithTheFileLast) {
    const LoadedImage& expected = GetParam();
    auto root = loadScene("tests/fixtures/scene/images.sg.xml");
    auto image = child<Image>(root, expected.name);
    ASSERT_TRUE(image);
    EXPECT_EQ(glm::vec2(image->getSize()), expected.size);
    EXPECT_EQ(image->isSizeSet(), expected.sizeSet);
    const tarn::SpriteFrame& shown = image->getDisplayedFrame();
    EXPECT_TRUE(shown.getTexture());
    EXPECT_EQ(positionBounds(shown), expected.bounds);
    EXPECT_EQ(uvAt(shown, {expected.bounds.x, expected.bounds.y}), expected.topLeftUV);
    // Fitting to a size moves vertices only: the region of the texture on show must stay that of
    // the source frame.
    EXPECT_EQ(shown.getUVBounds(), image->getSourceFrame().getUVBounds());
}

INSTANTIATE_TEST_SUITE_P(SceneFile, ImageLoading, testing::ValuesIn(kLoadedImages),
                         [](const testing::TestParamInfo<LoadedImage>& info) { return info.param.name; });

TEST_F(ImageNode, ConstructorsTakeTheSizeOfTheirPictureOrRectangleAsExplicit) {
    Image named("test_ui_panel");
    EXPECT_EQ(glm::vec2(named.getSize()), glm::vec2(64, 64));
    EXPECT_TRUE(named.isSizeSet());
    // Compares the texture pointers, so the image must share the cache's texture and not hold a
    // second one.
    EXPECT_EQ(named.getDisplayedFrame().getTexture(), cache.getFrame("test_ui_panel").getTexture());
    EXPECT_EQ(named.getColor().value, 0xFFFFFFFFu);

    // The colour is laid out as alpha, red, green, blue: 0x80 is the opacity and 0xFF the red.
    Image rectangle({8, 4}, 0x80FF0000u);
    EXPECT_EQ(glm::vec2(rectangle.getSize()), glm::vec2(8, 4));
    EXPECT_TRUE(rectangle.isSizeSet());
    EXPECT_EQ(rectangle.getColor().value, 0x80FF0000u);
    EXPECT_FALSE(rectangle.getDisplayedFrame().getTexture());
    EXPECT_EQ(positionBounds(rectangle.getDisplayedFrame()), Rect(0, 0, 8, 4));
}

// Both kinds of plain rectangle carry the node's colour in their vertices, and the draw pass
// multiplies by it again: 0x80 x 0x80 / 255 truncates to an alpha of 0x40.
TEST_F(ImageNode, APlainRectangleIsDrawnInTheNodesColourAppliedTwice) {
    auto root = loadScene("tests/fixtures/scene/images.sg.xml");
    auto loaded = child<Image>(root, "rectangle");
    ASSERT_TRUE(loaded);
    auto built = std::make_shared<Image>(glm::vec2(10, 5), 0x80FF0000u);
    // One image comes from the file and one from the constructor. The braced list needs both
    // elements to have the same type, and both must be 10 x 5 to meet the one expected rectangle.
    for (const auto& image : {std::static_pointer_cast<Image>(loaded), built}) {
        auto holder = std::make_shared<tarn::Node>();
        holder->setPosition(7, 3);
        holder->addChild(image);
        drawFrame(holder);
        ASSERT_EQ(renderer.batches.size(), 1u);
        const auto& batch = renderer.batches[0];
        EXPECT_FALSE(batch.texture);
        ASSERT_EQ(batch.vertices.size(), 4u);
        EXPECT_EQ(positionBounds(batch.vertices), Rect(7, 3, 10, 5));
        for (const tarn::Vertex& vertex : batch.vertices) {
            // Red stays full because 255 x 255 / 255 is 255 again; only the alpha shows the second
            // multiplication.
            EXPECT_EQ(vertex.color.value, 0x40FF0000u);
        }
    }
}

TEST_F(ImageNode, SetFrameKeepsAnExplicitSizeOrElseAdoptsTheNewFramesSize) {
    const tarn::SpriteFrame panel = cache.getFrame("test_ui_panel");
    const tarn::SpriteFrame quadrants = cache.getFrame(kQuadrants);

    Image sized;
    // The size is set before the frame, so the panel's own 64 x 64 must not replace it.
    sized.setSize({100, 50});
    sized.setFrame(panel);
    EXPECT_EQ(glm::vec2(sized.getSize()), glm::vec2(100, 50));
    EXPECT_EQ(positionBounds(sized.getDisplayedFrame()), Rect(0, 0, 100, 50));

    Image natural;
    natural.setFrame(panel);
    EXPECT_EQ(glm::vec2(natural.getSize()), glm::vec2(64, 64));
    // The 64 x 64 taken from the panel did not become explicit, so this second frame changes the
    // size again, to 40 x 20.
    natural.setFrame(quadrants);
    EXPECT_EQ(glm::vec2(natural.getSize()), glm::vec2(40, 20));
    EXPECT_FALSE(natural.isSizeSet());
    EXPECT_EQ(positionBounds(natural.getDisplayedFrame()), Rect(0, 0, 40, 20));
}

TEST_F(ImageNode, ANewFrameIsUploadedBeforeItIsFirstDrawn) {
    auto image = std::make_shared<Image>(kQuadrants);
    drawFrame(image);
    auto first = std::dynamic_pointer_cast<tarn::HeadlessTexture>(image->getSourceFrame().getTexture());
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->isUploaded());

    image->setFrame(cache.getFrame("test_ui_panel"));
    auto second = std::dynamic_pointer_cast<tarn::HeadlessTexture>(image->getSourceFrame().getTexture());
    ASSERT_TRUE(second);
    // Setting a frame does not upload it; the draw below does. This holds only while nothing has
    // drawn the panel's texture earlier.
    EXPECT_FALSE(second->isUploaded());
    drawFrame(image);
    EXPECT_TRUE(second->isUploaded());
    ASSERT_EQ(renderer.batches.size(), 1u);
    EXPECT_EQ(renderer.batches[0].texture, second);
}

// The frame follows the size when it is drawn, without being asked for first, and a frame set after
// a resize is what shows.
TEST_F(ImageNode, DrawingShowsTheLastSizeAndTheLastFrame) {
    auto image = std::make_shared<Image>(kQuadrants);
    // Neither size is followed by a call for the displayed frame, so the draw itself has to bring
    // the mesh up to date, and with the second size.
    image->setSize({10, 10});
    image->setSize({30, 12});
    auto holder = std::make_shared<tarn::Node>();
    holder->addChild(image);
    drawFrame(holder);
    ASSERT_EQ(renderer.batches.size(), 1u);
    EXPECT_EQ(positionBounds(renderer.batches[0].vertices), Rect(0, 0, 30, 12));

    // Both changes are pending at one draw: the new texture must appear at 50 x 20, not at the
    // panel's 64 x 64.
    image->setSize({50, 20});
    image->setFrame(cache.getFrame("test_ui_panel"));
    drawFrame(holder);
    ASSERT_EQ(renderer.batches.size(), 1u);
    EXPECT_EQ(renderer.batches[0].texture, cache.getFrame("test_ui_panel").getTexture());
    EXPECT_EQ(positionBounds(renderer.batches[0].vertices), Rect(0, 0, 50, 20));
}

// Each resize starts again from the frame as set: squashing to nothing loses nothing.
TEST_F(ImageNode, ResizingToNothingAndBackRestoresTheFrameExactly) {
    auto root = loadScene("tests/fixtures/scene/images.sg.xml");
    auto image = child<Image>(root, "mirrorBoth");
    ASSERT_TRUE(image);
    // Copied, not referenced, because the resizes below change the mesh that the image shows.
    const std::vector<tarn::Vertex> before = image->getDisplayedFrame().getMesh().vertices;
    image->setSize({0, 0});
    EXPECT_EQ(positionBounds(image->getDisplayedFrame()), Rect(0, 0, 0, 0));
    // An uneven step on the way back. Scaling from the previous result would have to start from
    // zero extents here and could not recover the corners, whereas starting from the source frame
    // gives exact equality.
    image->setSize({3, 7});
    image->setSize({80, 40});
    const std::vector<tarn::Vertex>& after = image->getDisplayedFrame().getMesh().vertices;
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < after.size(); ++i) {
        EXPECT_EQ(glm::vec4(after[i].x, after[i].y, after[i].u, after[i].v),
                  glm::vec4(before[i].x, before[i].y, before[i].u, before[i].v))
            << "vertex " << i;
    }
}

TEST_F(ImageNode, DrawsItsFramePlacedByTheNodeAndClippedByAClippingParent) {
    auto clip = std::make_shared<tarn::Node>();
    clip->setPosition(50, 60);
    clip->setSize({30, 30});
    clip->setClipping(true);
    auto image = std::make_shared<Image>(kQuadrants);
    image->setPosition(5, 5);
    clip->addChild(image);
    drawFrame(clip);

    ASSERT_EQ(renderer.batches.size(), 1u);
    const auto& batch = renderer.batches[0];
    EXPECT_EQ(batch.texture, image->getSourceFrame().getTexture());
    EXPECT_TRUE(batch.clipEnabled);
    // The clip ends at x = 80 while the picture reaches 55 + 40 = 95. The vertices below still
    // span the whole picture: the rectangle travels with the batch and the geometry is not cut.
    EXPECT_EQ(batch.clip, Rect(50, 60, 30, 30));
    ASSERT_EQ(batch.vertices.size(), 4u);
    // Clockwise from the top left, as x, y, u, v. The indices below split the quad into two
    // triangles along the diagonal between corners 1 and 3.
    const glm::vec4 corners[] = {{55, 65, 0, 0}, {95, 65, 1, 0}, {95, 85, 1, 1}, {55, 85, 0, 1}};
    for (size_t i = 0; i < 4; ++i) {
        const tarn::Vertex& vertex = batch.vertices[i];
        EXPECT_EQ(glm::vec4(vertex.x, vertex.y, vertex.u, vertex.v), corners[i]) << "vertex " << i;
    }
    EXPECT_EQ(batch.indices, (std::vector<uint16_t>{0, 1, 3, 3, 1, 2}));
}

// A node that loads but must draw nothing, with the size it still reports.
struct EmptyImage {
    const char* name;
    glm::vec2 size;
    // A fragment of the log line expected while loading; empty when none is.
    const char* logged;
};

const EmptyImage kEmptyImages[] = {
    // A picture that does not load shows nothing even at an explicit size, and is not uploaded.
    {"missing", {10, 10}, "nothing_here.png"},
    // No picture and no size: the node-coloured rectangle has no area, so nothing is submitted.
    {"bare", {0, 0}, ""},
};

void PrintTo(const EmptyImage& image, std::ostream* out) {
    *out << image.name;
}

class EmptyImageDrawing : public ImageFixture, public testing::WithParamInterface<EmptyImage> {};

TEST_P(EmptyImageDrawing, SubmitsNothing) {
    const EmptyImage& expected = GetParam();
    // Capture has to begin before the load, where the message is written, and end before the
    // assertions so that their own output is not swallowed.
    testing::internal::CaptureStdout();
    auto root = loadScene("tests/fixtures/scene/images.sg.xml");
    const std::string log = testing::internal::GetCapturedStdout();
    // Every case loads the same scene, so the log may also hold another node's message; it is
    // searched only where a fragment is given. An empty string skips the search, but a null
    // pointer would be dereferenced.
    if (*expected.logged) {
        EXPECT_NE(log.find(expected.logged), std::string::npos) << log;
    }
    auto image = child<Image>(root, expected.name);
    ASSERT_TRUE(image);
    EXPECT_EQ(glm::vec2(image->getSize()), expected.size);
    auto holder = std::make_shared<tarn::Node>();
    holder->addChild(image);
    drawFrame(holder);
    EXPECT_TRUE(renderer.batches.empty());
    // An image may have no texture at all, so the upload flag is checked only when there is one.
    if (auto texture =
            std::dynamic_pointer_cast<tarn::HeadlessTexture>(image->getSourceFrame().getTexture())) {
        EXPECT_FALSE(texture->isUploaded());
    }
}

INSTANTIATE_TEST_SUITE_P(SceneFile, EmptyImageDrawing, testing::ValuesIn(kEmptyImages),
                         [](const testing::TestParamInfo<EmptyImage>& info) { return info.param.name; });

TEST_F(ImageNode, AMissingPictureNamedInCodeIsLoggedAndGivesAnEmptyNode) {
    testing::internal::CaptureStdout();
    auto image = std::make_shared<Image>("tests/fixtures/scene/images/not_there.png");
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("not_there.png"), std::string::npos) << log;
    // With no scene attribute to give a size and no picture to take one from, the node stays at 0
    // x 0, unlike the "missing" node, which keeps its explicit 10 x 10.
    EXPECT_EQ(glm::vec2(image->getSize()), glm::vec2(0, 0));
    drawFrame(image);
    EXPECT_TRUE(renderer.batches.empty());
}

} // namespace

// Colours multiply down the tree, so an alpha of 0 on the parent removes the whole subtree from
// the frame, and its colour must not leak into the next sibling.
TEST_F(ImageNode, AFadedOutSubtreeSubmitsNothingAndTheImagesAfterItKeepTheirOwnColour) {
    auto root = std::make_shared<tarn::Node>();
    auto faded = std::make_shared<tarn::Node>();
    faded->setColor(tarn::Color(0x00FFFFFFu));
    auto hidden = std::make_shared<Image>(kQuadrants);
    faded->addChild(hidden);
    auto tinted = std::make_shared<tarn::Node>();
    tinted->setColor(tarn::Color(0x80FFFFFFu));
    auto shown = std::make_shared<Image>(kQuadrants);
    shown->setPosition(100, 0);
    tinted->addChild(shown);
    root->addChild(faded);
    root->addChild(tinted);
    drawFrame(root);

    ASSERT_EQ(renderer.batches.size(), 1u);
    const auto& vertices = renderer.batches[0].vertices;
    ASSERT_EQ(vertices.size(), 4u);
    // Both images use the same picture, so the position is what tells that the remaining quad is
    // the tinted one.
    EXPECT_EQ(vertices[0].x, 100.0f);
    EXPECT_EQ(vertices[0].color.value, 0x80FFFFFFu);

    // Shown again once its colour comes back.
    faded->setColor(tarn::Color(0xFFFFFFFFu));
    drawFrame(root);
    ASSERT_EQ(renderer.batches.size(), 1u);
    // Two quads of four vertices, gathered into one batch.
    EXPECT_EQ(renderer.batches[0].vertices.size(), 8u);
}

TEST_F(ImageNode, AHolderMovedAwayFromTheOriginAndBackCarriesItsImage) {
    auto root = std::make_shared<tarn::Node>();
    auto holder = std::make_shared<tarn::Node>();
    auto image = std::make_shared<Image>(kQuadrants);
    holder->addChild(image);
    root->addChild(holder);
    // The return to the origin matters: an offset left over from (10, 20) would show in the third
    // frame. The image sits at (0, 0) in its holder, so its first vertex equals the holder's
    // place.
    for (const glm::vec2 place : {glm::vec2(0, 0), glm::vec2(10, 20), glm::vec2(0, 0)}) {
        holder->setPosition(place);
        drawFrame(root);
        ASSERT_EQ(renderer.batches.size(), 1u);
        ASSERT_EQ(renderer.batches[0].vertices.size(), 4u);
        EXPECT_EQ(glm::vec2(renderer.batches[0].vertices[0].x, renderer.batches[0].vertices[0].y), place);
    }
}

// Images of one picture at one set size (an effect's, played again and again) show one mesh, built
// once; a resize is the resized image's own, and an image loaded later still shows the picture as a
// fresh one would.
TEST_F(ImageNode, ImagesOfOnePictureAtOneSizeShareTheirMeshAndNeverSeeEachOthersResizes) {
    const tarn::SpriteFrame quadrants = cache.getFrame(kQuadrants);
    // The reference is a copy of the frame resized directly, without any Image involved.
    tarn::SpriteFrame fresh(quadrants);
    fresh.setSize({100, 30});
    // Makes a new image on each call. The size goes first so that the frame is fitted to 100 x 30
    // and does not bring its own 40 x 20.
    auto loaded = [](const tarn::SpriteFrame& picture) {
        auto image = std::make_shared<Image>();
        image->setSize({100, 30});
        image->setFrame(picture);
        return image;
    };
    // Compares position, texture coordinates and colour exactly, with no tolerance. The counts are
    // compared first so that the loop cannot index past the reference's vertices.
    auto showsFresh = [&fresh](const Image& image) {
        const std::vector<tarn::Vertex>& shown = image.getDisplayedFrame().getMesh().vertices;
        if (shown.size() != fresh.getMesh().vertices.size()) {
            return false;
        }
        for (size_t i = 0; i < shown.size(); ++i) {
            const tarn::Vertex& a = shown[i];
            const tarn::Vertex& b = fresh.getMesh().vertices[i];
            if (a.x != b.x || a.y != b.y || a.u != b.u || a.v != b.v || a.color.value != b.color.value) {
                return false;
            }
        }
        return true;
    };

    auto first = loaded(quadrants);
    auto second = loaded(quadrants);
    // Addresses are compared, not contents: two equal meshes built separately would fail.
    EXPECT_EQ(&first->getDisplayedFrame().getMesh(), &second->getDisplayedFrame().getMesh()) << "built once";
    EXPECT_TRUE(showsFresh(*second));

    // Another picture at the same size is another mesh.
    auto panel = loaded(cache.getFrame("test_ui_panel"));
    EXPECT_NE(&panel->getDisplayedFrame().getMesh(), &first->getDisplayedFrame().getMesh());
    EXPECT_EQ(uvAt(panel->getDisplayedFrame(), {0, 0}), glm::vec2(0.5f, 0));

    // The mesh is shared at this point, so the resize must give the first image another one and
    // leave the shared one untouched, both for the second image and for one loaded afterwards.
    first->setSize({50, 10});
    EXPECT_EQ(positionBounds(first->getDisplayedFrame()), Rect(0, 0, 50, 10));
    EXPECT_TRUE(showsFresh(*second)) << "a resize changed another image";
    EXPECT_TRUE(showsFresh(*loaded(quadrants))) << "a later image does not start as a fresh one";

    // Back at the common size only the contents are compared, so the test does not settle whether
    // the first image shares the mesh again.
    first->setSize({100, 30});
    EXPECT_TRUE(showsFresh(*first));
    EXPECT_EQ(positionBounds(panel->getDisplayedFrame()), Rect(0, 0, 100, 30));
}
