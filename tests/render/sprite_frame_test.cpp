/*
 * Exercises the geometry behind sprite drawing: frames built from atlas XML, from a whole texture
 * or from a plain colour, then copied, resized, flipped and drawn. Helpers turn a frame's mesh
 * into lists of positions and texture coordinates, so a test compares whole outlines, corner by
 * corner, with values worked out by hand. Textures here matter only by size and identity. The last
 * tests follow meshes onwards, as they are appended to one another, gathered into batches per
 * texture and recorded by a renderer installed as the current one for the length of the test.
 */
#include "RecordingRender.h"
#include "render/Bitmap.h"
#include "render/DrawData.h"
#include "render/SpriteFrame.h"
#include "render/VertexData.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <string>
#include <vector>

using tarn::Rect;
using tarn::SpriteFrame;
using tarn::Vertex;

namespace {

// The bitmap gets a default-constructed byte buffer and only claims its width and height, which is
// enough for frames that read the texture's size. A call makes a new texture, so two of equal size
// still differ by identity.
std::shared_ptr<tarn::Texture> textureOfSize(int width, int height) {
    auto texture = std::make_shared<tarn::HeadlessTexture>();
    texture->setBitmap(
        std::make_shared<tarn::Bitmap>(tarn::ByteBuffer(), width, height, tarn::PIXEL_FORMAT_RGBA8888));
    return texture;
}

// Keeps the mesh's vertex order, so an expected list also pins which corner is which: for a plain
// quad 0 is top left, 1 top right, 2 bottom right and 3 bottom left.
std::vector<glm::vec2> positions(const SpriteFrame& frame) {
    std::vector<glm::vec2> result;
    for (const Vertex& vertex : frame.getMesh().vertices) {
        result.emplace_back(vertex.x, vertex.y);
    }
    return result;
}

std::vector<glm::vec2> uvs(const SpriteFrame& frame) {
    std::vector<glm::vec2> result;
    for (const Vertex& vertex : frame.getMesh().vertices) {
        result.emplace_back(vertex.u, vertex.v);
    }
    return result;
}

// A frame from one "sprite" element over a 256 x 128 atlas page.
class AtlasSpriteTest : public testing::Test {
protected:
    // Reads the texture member at the time of the call, so a test may swap the page first. The
    // parse check is an EXPECT because ASSERT macros cannot be used in a function that returns a
    // value.
    SpriteFrame frame(const std::string& xml, float scale) {
        EXPECT_EQ(document.Parse(xml.c_str()), tinyxml2::XML_SUCCESS) << xml;
        return SpriteFrame(texture, document.FirstChildElement("sprite"), scale);
    }
    // Both sides are powers of two, so a whole pixel number divided by 256 or 128 is exact in a
    // float and the tests can compare with ==.
    std::shared_ptr<tarn::Texture> texture = textureOfSize(256, 128);
    // Owns the elements handed to SpriteFrame; parsing again discards the previous tree, so an
    // element must not be kept across calls to frame().
    tinyxml2::XMLDocument document;
};

// The scale changes the shape but not the texture coordinates: 30 x 40 at 0.5 is drawn 15 x 20,
// while the u of the right edge stays (10 + 30) / 256.
TEST_F(AtlasSpriteTest, RectangleIsScaledAndMapsItsPartOfThePage) {
    SpriteFrame plain = frame(R"(<sprite n="a" x="10" y="20" w="30" h="40"/>)", 0.5f);
    EXPECT_EQ(plain.getSize(), glm::vec2(15, 20));
    EXPECT_EQ(positions(plain), (std::vector<glm::vec2>{{0, 0}, {15, 0}, {15, 20}, {0, 20}}));
    EXPECT_EQ(plain.getUVBounds(), Rect(10.0f / 256, 20.0f / 128, 30.0f / 256, 40.0f / 128));
    EXPECT_EQ(uvs(plain)[1], glm::vec2(40.0f / 256, 20.0f / 128));
    // Two triangles that share the diagonal from corner 1 (top right) to corner 3 (bottom left).
    EXPECT_EQ(plain.getMesh().indices, (std::vector<uint16_t>{0, 1, 3, 3, 1, 2}));
    EXPECT_EQ(plain.getMesh().vertices[0].color.value, 0xFFFFFFFFu);
    EXPECT_EQ(plain.getTexture(), texture);
}

TEST_F(AtlasSpriteTest, NeighbouringSpritesShareTheirCommonEdgeExactly) {
    // On a page whose size is no power of two, x / TW + w / TW and (x + w) / TW can differ in the
    // last bit; the right edge of one sprite must be the left edge of the next.
    texture = textureOfSize(100, 100);
    // This sprite ends at 7 + 14 = 21 and 14 + 27 = 41, just where the next one starts, so its
    // corner 2 and the other's corner 0 are the same point of the page.
    SpriteFrame left = frame(R"(<sprite n="l" x="7" y="14" w="14" h="27"/>)", 1.0f);
    tinyxml2::XMLDocument second;
    second.Parse(R"(<sprite n="r" x="21" y="41" w="10" h="10"/>)");
    SpriteFrame right(texture, second.FirstChildElement("sprite"), 1.0f);
    EXPECT_EQ(uvs(left)[2], glm::vec2(21.0f / 100, 41.0f / 100));
    EXPECT_EQ(uvs(left)[2].x, uvs(right)[0].x);
    EXPECT_EQ(uvs(left)[2].y, uvs(right)[0].y);
}

// oW and oH give the reported size, 50 x 60 halved to 25 x 30. The quad keeps its own 15 x 20 and
// moves by the halved offset (2.5, 3), which puts its far corner at (17.5, 23).
TEST_F(AtlasSpriteTest, TrimmedSpriteSitsAtItsOffsetWithinTheFullSize) {
    SpriteFrame trimmed =
        frame(R"(<sprite n="a" x="10" y="20" w="30" h="40" oX="5" oY="6" oW="50" oH="60"/>)", 0.5f);
    EXPECT_EQ(trimmed.getSize(), glm::vec2(25, 30));
    EXPECT_EQ(positions(trimmed), (std::vector<glm::vec2>{{2.5f, 3}, {17.5f, 3}, {17.5f, 23}, {2.5f, 23}}));
}

// Polygon vertices are scaled like a rectangle, 8 to 4, but oX does not move them. Their texture
// coordinates are pixels counted from the page's corner: 16 becomes 16 / 256 and 16 / 128, with
// neither the scale nor the sprite's x and y of 100 applied.
TEST_F(AtlasSpriteTest, PolygonReplacesTheRectangle) {
    SpriteFrame polygon = frame(R"(<sprite n="p" x="100" y="100" w="8" h="8" oX="3">
        <vertices>0 0 8 0 8 8 0 8</vertices><verticesUV>0 0 16 0 16 16 0 16</verticesUV>
        <triangles>0 1 2 0 2 3</triangles></sprite>)",
                                0.5f);
    EXPECT_EQ(polygon.getSize(), glm::vec2(4, 4));
    EXPECT_EQ(positions(polygon), (std::vector<glm::vec2>{{0, 0}, {4, 0}, {4, 4}, {0, 4}}));
    EXPECT_EQ(uvs(polygon)[2], glm::vec2(16.0f / 256, 16.0f / 128));
    EXPECT_EQ(polygon.getMesh().indices, (std::vector<uint16_t>{0, 1, 2, 0, 2, 3}));
}

// Only the bad attributes fall back to zero; w and h still count. The text "nan" is a case of its
// own because the standard float parsers accept it as a number.
TEST_F(AtlasSpriteTest, UnreadableAttributesCountAsZero) {
    testing::internal::CaptureStdout();
    SpriteFrame odd = frame(R"(<sprite n="odd" x="ten" y="nan" w="30" h="40"/>)", 1.0f);
    const std::string output = testing::internal::GetCapturedStdout();
    EXPECT_EQ(odd.getUVBounds(), Rect(0, 0, 30.0f / 256, 40.0f / 128));
    EXPECT_NE(output.find("Atlas sprite odd: \"x\" is not a number: ten"), std::string::npos) << output;
}

// One broken polygon: the three lists as they stand in the XML, and how the complaint about them
// must read.
struct BadPolygonCase {
    const char* name;
    const char* vertices;
    const char* uvs;
    const char* triangles;
    // Part of the logged line, not the whole of it, so the wording around it may change.
    const char* problem;
};

class BadPolygonTest : public AtlasSpriteTest, public testing::WithParamInterface<BadPolygonCase> {};

// Unusable polygon data falls back to the sprite's rectangle, with a line naming the sprite.
TEST_P(BadPolygonTest, FallsBackToThePlainQuad) {
    const BadPolygonCase& c = GetParam();
    const std::string xml = std::string(R"(<sprite n="bad" x="10" y="20" w="30" h="40"><vertices>)") +
                            c.vertices + "</vertices><verticesUV>" + c.uvs + "</verticesUV><triangles>" +
                            c.triangles + "</triangles></sprite>";
    // Capturing has to begin before the frame is built, since the complaint is printed during
    // construction.
    testing::internal::CaptureStdout();
    SpriteFrame fallback = frame(xml, 1.0f);
    const std::string output = testing::internal::GetCapturedStdout();
    // At scale 1 the fallback is the sprite's own 30 x 40 at the origin; x and y choose the part
    // of the page and do not move the shape.
    EXPECT_EQ(positions(fallback), (std::vector<glm::vec2>{{0, 0}, {30, 0}, {30, 40}, {0, 40}}));
    EXPECT_EQ(fallback.getMesh().indices, (std::vector<uint16_t>{0, 1, 3, 3, 1, 2}));
    EXPECT_NE(output.find("Atlas sprite bad: bad polygon"), std::string::npos) << output;
    EXPECT_NE(output.find(c.problem), std::string::npos) << output;
}

// The numbers sit on the edges of what is accepted: 1e99 overflows a float, index 3 is one past
// the last of three vertices, and 65536 would wrap to a valid 0 if it were cut to 16 bits before
// the range check.
INSTANTIATE_TEST_SUITE_P(
    SpriteFrame, BadPolygonTest,
    testing::Values(
        BadPolygonCase{"word_in_positions", "0 0 x 0 8 8", "0 0 1 0 1 1", "0 1 2", "not a number"},
        BadPolygonCase{"number_with_tail", "0 0 8 0 8 8px", "0 0 1 0 1 1", "0 1 2", "not a number"},
        BadPolygonCase{"infinite_coordinate", "0 0 8 0 8 1e99", "0 0 1 0 1 1", "0 1 2", "not a number"},
        BadPolygonCase{"fractional_index", "0 0 8 0 8 8", "0 0 1 0 1 1", "0 1 2.5", "not a number"},
        BadPolygonCase{"odd_positions", "0 0 8 0 8", "0 0 1 0 1 1", "0 1 2", "odd length"},
        BadPolygonCase{"odd_uvs", "0 0 8 0 8 8", "0 0 1 0 1", "0 1 2", "odd length"},
        BadPolygonCase{"too_few_uvs", "0 0 8 0 8 8", "0 0 1 0", "0 1 2", "fewer texture coordinates"},
        BadPolygonCase{"index_past_vertices", "0 0 8 0 8 8", "0 0 1 0 1 1", "0 1 3", "out of range"},
        BadPolygonCase{"negative_index", "0 0 8 0 8 8", "0 0 1 0 1 1", "0 1 -1", "out of range"},
        BadPolygonCase{"index_beyond_16_bits", "0 0 8 0 8 8", "0 0 1 0 1 1", "0 1 65536", "out of range"},
        BadPolygonCase{"partial_triangle", "0 0 8 0 8 8", "0 0 1 0 1 1", "0 1 2 0", "multiple of three"}),
    [](const testing::TestParamInfo<BadPolygonCase>& info) { return std::string(info.param.name); });

// Without its triangles the polygon is ignored and the 30 x 40 quad takes its place: four
// vertices, not the three listed.
TEST_F(AtlasSpriteTest, PolygonNeedsAllThreeListsAndToleratesExtraSpaces) {
    SpriteFrame noTriangles = frame(
        R"(<sprite n="q" w="30" h="40"><vertices>0 0 8 0 8 8</vertices><verticesUV>0 0 1 0 1 1</verticesUV></sprite>)",
        1.0f);
    EXPECT_EQ(noTriangles.getMesh().vertices.size(), 4u);
    EXPECT_EQ(positions(noTriangles)[2], glm::vec2(30, 40));

    // The list opens with a space, has a double one inside and ends in a line break with
    // indentation; none of these may count as an empty number.
    SpriteFrame spaced = frame(R"(<sprite n="s"><vertices> 0 0  8 0 8 8
        </vertices><verticesUV>0 0 1 0 1 1</verticesUV><triangles>0 1 2</triangles></sprite>)",
                               1.0f);
    EXPECT_EQ(positions(spaced), (std::vector<glm::vec2>{{0, 0}, {8, 0}, {8, 8}}));
}

TEST(SpriteFrame, WholeTextureAndColouredQuads) {
    SpriteFrame whole(textureOfSize(64, 32));
    EXPECT_EQ(whole.getSize(), glm::vec2(64, 32));
    EXPECT_EQ(positions(whole), (std::vector<glm::vec2>{{0, 0}, {64, 0}, {64, 32}, {0, 32}}));
    EXPECT_EQ(uvs(whole), (std::vector<glm::vec2>{{0, 0}, {1, 0}, {1, 1}, {0, 1}}));
    EXPECT_EQ(whole.getUVBounds(), Rect(0, 0, 1, 1));

    SpriteFrame missing(textureOfSize(0, 0)); // an image file that was not found
    EXPECT_EQ(missing.getSize(), glm::vec2(0, 0));

    // Without a texture the colour is carried by the vertices, so it has to be on each of the
    // four.
    SpriteFrame coloured(glm::vec2(10, 5), tarn::Color(0x80FF0000));
    EXPECT_FALSE(coloured.getTexture());
    EXPECT_EQ(positions(coloured)[2], glm::vec2(10, 5));
    for (const Vertex& vertex : coloured.getMesh().vertices) {
        EXPECT_EQ(vertex.color.value, 0x80FF0000u);
    }
    EXPECT_EQ(SpriteFrame().getUVBounds(), Rect());
}

// Copies share the texture and, until one of them changes it, the mesh: a resize, or a change made
// through changeMesh, is the changed frame's own, and so is the mesh of a copy made after a change.
TEST(SpriteFrame, CopiesShareTheTextureAndNeverSeeEachOthersChanges) {
    SpriteFrame original(textureOfSize(100, 50));
    SpriteFrame copy(original);
    // Compares addresses, not contents: both frames must refer to the same mesh object.
    EXPECT_EQ(&copy.getMesh(), &original.getMesh()) << "a copy costs no geometry";
    SpriteFrame assigned;
    assigned = original;
    copy.setSize(glm::vec2(200, 25));
    // Asking for a changeable mesh must detach this frame first; otherwise the write would show in
    // original, whose corner 0 is checked to be still at 0.
    assigned.changeMesh().vertices[0].x = -1;
    EXPECT_EQ(copy.getTexture(), original.getTexture());
    EXPECT_EQ(positions(original), (std::vector<glm::vec2>{{0, 0}, {100, 0}, {100, 50}, {0, 50}}));
    EXPECT_EQ(positions(copy), (std::vector<glm::vec2>{{0, 0}, {200, 0}, {200, 25}, {0, 25}}));
    EXPECT_EQ(copy.getSize(), glm::vec2(200, 25));
    // Resizing moves positions only: x doubles and y halves, while the picture stays mapped to the
    // same corners.
    EXPECT_EQ(uvs(copy), uvs(original));

    // A frame that changed its mesh changes it in place from then on; copies and assignments made
    // of it meanwhile keep what it showed when they were made.
    SpriteFrame copyOfChanged(copy);
    SpriteFrame assignedChanged;
    assignedChanged = copy;
    copy.setSize(glm::vec2(20, 5));
    EXPECT_EQ(positions(copyOfChanged)[2], glm::vec2(200, 25));
    EXPECT_EQ(positions(assignedChanged)[2], glm::vec2(200, 25));
    EXPECT_EQ(positions(copy)[2], glm::vec2(20, 5));

    // Assigning over a frame whose mesh another frame still holds leaves that mesh as it was.
    SpriteFrame target(glm::vec2(4, 4), tarn::Color());
    const SpriteFrame held(target);
    target = original;
    EXPECT_EQ(positions(target), positions(original));
    EXPECT_EQ(positions(held)[2], glm::vec2(4, 4));
    // The target has just taken original's picture, so this assignment must let go of that mesh
    // instead of writing into it.
    target = SpriteFrame(glm::vec2(3, 6), tarn::Color());
    EXPECT_EQ(positions(target)[2], glm::vec2(3, 6));
    EXPECT_EQ(positions(original)[2], glm::vec2(100, 50));
}

// A frame's mesh is the key of the meshes resized from it. A frame given another picture afterwards
// (as the frame cache's entry is when an atlas is read again) must be resized from that picture,
// never handed the old picture's resized mesh.
TEST(SpriteFrame, AFrameGivenAnotherPictureIsResizedFromThatPicture) {
    const std::shared_ptr<tarn::Texture> page = textureOfSize(2, 1);
    const std::vector<uint16_t> quad = {0, 1, 3, 3, 1, 2};
    // A quad of 2 x 1 that shows half of the page's width, starting at the given u; the two halves
    // differ in nothing but their texture coordinates.
    auto half = [](float left) {
        return std::vector<Vertex>{{0, 0, 0, {}, left, 0},
                                   {2, 0, 0, {}, left + 0.5f, 0},
                                   {2, 1, 0, {}, left + 0.5f, 1},
                                   {0, 1, 0, {}, left, 1}};
    };
    const SpriteFrame rightHalf(page, half(0.5f), quad);
    const glm::vec2 shown(8, 4);
    // Both ways to a resized frame are tried: resizeFrom fills an existing frame, resized returns
    // a new one.
    for (bool throughResizeFrom : {false, true}) {
        SCOPED_TRACE(throughResizeFrom ? "resizeFrom" : "resized");
        SpriteFrame frame(page, half(0.0f), quad);
        // Needed for more than its check: it makes a resized mesh of the old picture at the same
        // size, the one that could wrongly be handed out after the assignment below.
        EXPECT_EQ(SpriteFrame::resized(frame, shown).getUVBounds(), Rect(0, 0, 0.5f, 1));
        frame = rightHalf;
        SpriteFrame resized;
        if (throughResizeFrom) {
            resized.resizeFrom(frame, shown);
        } else {
            resized = SpriteFrame::resized(frame, shown);
        }
        EXPECT_EQ(resized.getUVBounds(), Rect(0.5f, 0, 0.5f, 1));
        EXPECT_EQ(positions(resized)[2], glm::vec2(8, 4));
    }
}

// A width of 0 gives no factor to reach 5, and dividing by it would turn the positions into
// infinities or NaN. So x stays 0, y still doubles from 10 to 20, and getSize reports the size
// asked for.
TEST(SpriteFrame, ResizingAZeroSizedFrameKeepsItsPositionsFinite) {
    SpriteFrame empty(glm::vec2(0, 10), tarn::Color());
    empty.setSize(glm::vec2(5, 20));
    EXPECT_EQ(positions(empty), (std::vector<glm::vec2>{{0, 0}, {0, 0}, {0, 20}, {0, 20}}));
    EXPECT_EQ(empty.getSize(), glm::vec2(5, 20));
}

// The mesh spans x 10 to 50 and y 0 to 20, so mirroring maps x to 60 - x and y to 20 - y, whatever
// the texture's size. Each vertex keeps its texture coordinates, which is what turns the picture
// round with the shape.
TEST(SpriteFrame, FlippingMirrorsAboutTheMeshsOwnCentre) {
    std::vector<Vertex> vertices = {{10, 0, 0, {}, 0, 0}, {50, 0, 0, {}, 1, 0}, {50, 20, 0, {}, 1, 1}};
    SpriteFrame source(textureOfSize(64, 64), vertices, {0, 1, 2});
    SpriteFrame flippedX = SpriteFrame::flipped(source, true, false);
    EXPECT_EQ(positions(flippedX), (std::vector<glm::vec2>{{50, 0}, {10, 0}, {10, 20}}));
    EXPECT_EQ(uvs(flippedX), uvs(source));
    SpriteFrame flippedBoth = SpriteFrame::flipped(source, true, true);
    EXPECT_EQ(positions(flippedBoth), (std::vector<glm::vec2>{{50, 20}, {10, 20}, {10, 0}}));
    EXPECT_EQ(positions(source)[0], glm::vec2(10, 0)); // the source is untouched
}

// Frames draw into the current renderer, hence the swap. Two draws with one texture join in a
// batch of 2 x 4 vertices; the plain frame must drop the bound texture and so starts a second
// batch.
TEST(SpriteFrame, DrawBindsItsTextureAndAddsItsMesh) {
    tarn_test::RecordingRender render;
    tarn::Render* before = tarn::BaseRender::current();
    tarn::BaseRender::setCurrent(&render);
    SpriteFrame textured(textureOfSize(8, 8));
    SpriteFrame plain(glm::vec2(4, 4), tarn::Color(0xFF00FF00));
    render.setTransform(glm::mat4(1.0f));
    textured.draw();
    textured.draw();
    plain.draw();
    render.endFrame();
    // Put back before the first ASSERT, which leaves the test on failure and would skip it.
    tarn::BaseRender::setCurrent(before);
    ASSERT_EQ(render.batches.size(), 2u);
    EXPECT_EQ(render.batches[0].texture, textured.getTexture());
    EXPECT_EQ(render.batches[0].vertices.size(), 8u);
    EXPECT_FALSE(render.batches[1].texture);
}

// The shift is the number of vertices already there, not of indices: 4 for the triangle, although
// only three of those vertices are used. Appending the mesh to itself shifts by 7, and must work
// although the source grows while it is being copied.
TEST(VertexData, AppendShiftsTheOtherMeshsIndices) {
    tarn::VertexData mesh;
    mesh.vertices.resize(4);
    mesh.indices = {0, 1, 2};
    tarn::VertexData triangle;
    triangle.vertices.resize(3);
    triangle.indices = {0, 1, 2};
    mesh.append(triangle);
    EXPECT_EQ(mesh.indices, (std::vector<uint16_t>{0, 1, 2, 4, 5, 6}));
    mesh.append(mesh);
    EXPECT_EQ(mesh.vertices.size(), 14u);
    EXPECT_EQ(mesh.indices, (std::vector<uint16_t>{0, 1, 2, 4, 5, 6, 7, 8, 9, 11, 12, 13}));
}

TEST(DrawData, MergesOnlyIntoTheLastBatchOfTheSameTexture) {
    // Equal in size, so only their identity tells the two textures apart.
    auto a = textureOfSize(1, 1);
    auto b = textureOfSize(1, 1);
    // A copy, because the temporary frame is gone after this statement.
    tarn::VertexData quad = SpriteFrame(a).getMesh();
    tarn::DrawData text;
    text.add(a, quad);
    text.add(a, quad);
    text.add(b, quad);
    // Joining this to the first batch would draw it beneath b, so it has to open a third one.
    text.add(a, quad);
    ASSERT_EQ(text.batches.size(), 3u);
    EXPECT_EQ(text.batches[0].texture, a);
    EXPECT_EQ(text.batches[0].mesh.vertices.size(), 8u);
    // The first index of the second quad: 0 shifted by the first quad's 4 vertices.
    EXPECT_EQ(text.batches[0].mesh.indices[6], 4);
    EXPECT_EQ(text.batches[1].texture, b);
    EXPECT_EQ(text.batches[2].texture, a);

    tarn::DrawData more;
    more.add(a, quad);
    text.append(more); // not merged into the last batch, although it has the same texture
    // Appending to itself doubles the 4 batches to 8, again without joining any.
    text.append(text);
    EXPECT_EQ(text.batches.size(), 8u);

    tarn_test::RecordingRender render;
    tarn::Render* before = tarn::BaseRender::current();
    tarn::BaseRender::setCurrent(&render);
    more.draw();
    text.draw();
    render.endFrame();
    tarn::BaseRender::setCurrent(before);
    // Batches drawn back to back with one texture join in the renderer's batch.
    EXPECT_EQ(render.batches.size(), 5u); // a a | b | a a a | b | a a
}

} // namespace
