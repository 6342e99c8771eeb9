/*
 * Checks how a renderer gathers meshes into batches and when it submits them. Vertices are moved
 * and tinted as drawVertexData adds them, so transform and colour calls must come before the draw
 * they affect. The tests then read either the pending batch, through getBatchVertices and
 * getBatchIndices, or the submitted ones in RecordingRender's batches list. A pending batch gets
 * there on a texture or clip change, on a full buffer or at endFrame. Tables of cases cover
 * transforms, colours and draw calls; single tests cover buffer limits, bad meshes, nested clips
 * and the current renderer.
 */
#include "RecordingRender.h"
#include "render/VertexData.h"

#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

using tarn::Color;
using tarn::Rect;
using tarn::Vertex;
using tarn::VertexData;
using tarn_test::RecordingRender;

namespace {

glm::mat4 translate(float x, float y, float z = 0.0f) {
    return glm::translate(glm::mat4(1.0f), {x, y, z});
}

// Four corners and two triangles that share the edge between vertices 1 and 3. The tests count on
// exactly 4 vertices and 6 indices per quad, for example when they work out how many sprites fill
// a batch.
VertexData quad(float size = 1.0f, Color color = Color(0xFFFFFFFF)) {
    VertexData data;
    data.vertices = {{0, 0, 0, color, 0, 0},
                     {size, 0, 0, color, 1, 0},
                     {size, size, 0, color, 1, 1},
                     {0, size, 0, color, 0, 1}};
    data.indices = {0, 1, 3, 3, 1, 2};
    return data;
}

// One vertex named three times, so the index list is still a whole triangle while the batch holds
// a single vertex to look at. The texture coordinates differ from each other and from the
// position, so a mix-up shows.
VertexData onePoint(float x, float y, float z, Color color = Color(0xFFFFFFFF)) {
    VertexData data;
    data.vertices = {{x, y, z, color, 0.25f, 0.75f}};
    data.indices = {0, 0, 0};
    return data;
}

// Every index of every batch addresses a vertex of that batch.
void expectIndicesInRange(const RecordingRender& render) {
    for (const auto& batch : render.batches) {
        // max_element of an empty range gives the end iterator, which must not be dereferenced.
        // The assertion leaves only this helper; the calling test carries on.
        ASSERT_FALSE(batch.indices.empty());
        EXPECT_LT(*std::max_element(batch.indices.begin(), batch.indices.end()), batch.vertices.size());
    }
}

// One way of setting up the transform state, and where the point (1, 2, 3) must then end up. The
// name becomes part of the test's name, so it may hold only letters, digits and underscores and
// must be unique in the table.
struct TransformCase {
    const char* name;
    std::function<void(RecordingRender&)> setUp;
    glm::vec3 expected;
};

class TransformTest : public testing::TestWithParam<TransformCase> {};

TEST_P(TransformTest, MovesAddedVerticesOnly) {
    RecordingRender render;
    GetParam().setUp(render);
    render.drawVertexData(onePoint(1, 2, 3));
    // An assertion, because the next line indexes the first vertex.
    ASSERT_EQ(render.getBatchVertices().size(), 1u);
    const Vertex& vertex = render.getBatchVertices()[0];
    EXPECT_FLOAT_EQ(vertex.x, GetParam().expected.x);
    EXPECT_FLOAT_EQ(vertex.y, GetParam().expected.y);
    EXPECT_FLOAT_EQ(vertex.z, GetParam().expected.z);
    // Texture coordinates must pass through untouched by the transform. 0.25 and 0.75 are exact in
    // binary, so they can be compared without a tolerance.
    EXPECT_EQ(vertex.u, 0.25f);
    EXPECT_EQ(vertex.v, 0.75f);
}

// Each expected point is (1, 2, 3) put through the final transform. The names tell translations in
// x and y from general transforms, and the cases cross between the two kinds by multiplying,
// setting and popping.
INSTANTIATE_TEST_SUITE_P(
    BaseRender, TransformTest,
    testing::Values(
        TransformCase{"fresh_renderer_is_identity", [](RecordingRender&) {}, {1, 2, 3}},
        TransformCase{
            "xy_translation", [](RecordingRender& r) { r.setTransform(translate(10, 20)); }, {11, 22, 3}},
        TransformCase{"z_translation_is_general",
                      [](RecordingRender& r) { r.setTransform(translate(10, 20, 5)); },
                      {11, 22, 8}},
        TransformCase{"scale",
                      [](RecordingRender& r) {
                          r.setTransform(glm::scale(glm::mat4(1.0f), {2, 3, 1}));
                      },
                      {2, 6, 3}},
        TransformCase{"pop_of_empty_stack_is_identity",
                      [](RecordingRender& r) {
                          r.setTransform(translate(10, 20));
                          // Nothing was pushed, so the pop falls back to identity: the translation
                          // by (10, 20) is gone and the point stays at (1, 2, 3).
                          r.popTransform();
                      },
                      {1, 2, 3}},
        TransformCase{"pop_restores_the_outer_translation",
                      [](RecordingRender& r) {
                          r.setTransform(translate(10, 0));
                          r.pushTransform();
                          // The inner translation brings x to 1 + 15 = 16 for as long as it lasts.
                          // After the pop only the outer 10 counts, which gives 11.
                          r.multiplyTransform(translate(5, 0));
                          r.popTransform();
                      },
                      {11, 2, 3}},
        TransformCase{"translations_nest",
                      [](RecordingRender& r) {
                          r.setTransform(translate(10, 0));
                          // The offsets add up: 1 + 10 + 5 = 16 and 2 + 0 + 7 = 9.
                          r.multiplyTransform(translate(5, 7));
                      },
                      {16, 9, 3}},
        TransformCase{"local_rotation_applies_before_the_outer_translation",
                      [](RecordingRender& r) {
                          r.setTransform(translate(10, 0));
                          // The multiplied matrix acts on the point first. A quarter turn about z
                          // takes (1, 2) to (-2, 1), and the outer translation then gives (8, 1).
                          // In the other order, (11, 2) would turn into (-2, 11).
                          r.multiplyTransform(glm::rotate(glm::mat4(1.0f), glm::radians(90.0f), {0, 0, 1}));
                      },
                      {8, 1, 3}},
        TransformCase{"general_transform_stays_general_when_translated",
                      [](RecordingRender& r) {
                          r.setTransform(glm::scale(glm::mat4(1.0f), {2, 2, 1}));
                          // The translation lies inside the scale, so it is scaled too: (1 + 5) *
                          // 2 = 12. Adding the offset after scaling would give 1 * 2 + 5 = 7.
                          r.multiplyTransform(translate(5, 0));
                      },
                      {12, 4, 3}},
        TransformCase{"pop_restores_a_general_transform",
                      [](RecordingRender& r) {
                          r.setTransform(glm::scale(glm::mat4(1.0f), {2, 2, 1}));
                          r.pushTransform();
                          // setTransform replaces the current matrix instead of multiplying it.
                          // The pop must therefore bring the whole scale back from the stack,
                          // giving (2, 4, 3).
                          r.setTransform(translate(1, 1));
                          r.popTransform();
                      },
                      {2, 4, 3}}),
    [](const testing::TestParamInfo<TransformCase>& info) { return std::string(info.param.name); });

// Colours are 32-bit values with alpha in the top byte. The expected value is the vertex colour
// multiplied channel by channel with the renderer's colour, where 0xFF counts as one.
struct ColorCase {
    const char* name;
    std::function<void(RecordingRender&)> setUp;
    uint32_t vertexColor;
    uint32_t expected;
};

class ColorTest : public testing::TestWithParam<ColorCase> {};

TEST_P(ColorTest, TintsAddedVertices) {
    RecordingRender render;
    GetParam().setUp(render);
    render.drawVertexData(onePoint(0, 0, 0, Color(GetParam().vertexColor)));
    // at() throws when nothing was added, so a missing vertex fails the test instead of reading
    // past the end.
    EXPECT_EQ(render.getBatchVertices().at(0).color.value, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    BaseRender, ColorTest,
    testing::Values(ColorCase{"white_keeps_vertex_colour", [](RecordingRender&) {}, 0x12345678, 0x12345678},
                    ColorCase{"multiply_by_white_changes_nothing",
                              [](RecordingRender& r) { r.multiplyColor(Color(0xFFFFFFFF)); }, 0x12345678,
                              0x12345678},
                    ColorCase{"half_alpha_scales_alpha",
                              [](RecordingRender& r) { r.setColor(Color(0x80FFFFFF)); }, 0xFFFF0000,
                              0x80FF0000},
                    ColorCase{"multiplied_colours_combine",
                              [](RecordingRender& r) {
                                  r.setColor(Color(0xFFFF0000));
                                  // Red times half-transparent white keeps red at full and takes
                                  // alpha to 0x80. The white vertex then shows the combined colour
                                  // itself, 0x80FF0000.
                                  r.multiplyColor(Color(0x80FFFFFF));
                              },
                              0xFFFFFFFF, 0x80FF0000},
                    ColorCase{"pop_restores_the_pushed_colour",
                              [](RecordingRender& r) {
                                  r.setColor(Color(0xFF00FF00));
                                  r.pushColor();
                                  // Multiplying by zero wipes out every channel, so the green can
                                  // only come back from the saved value, not by undoing the
                                  // multiplication.
                                  r.multiplyColor(Color(0x00000000));
                                  r.popColor();
                              },
                              0xFFFFFFFF, 0xFF00FF00},
                    ColorCase{"pop_of_empty_stack_is_white",
                              [](RecordingRender& r) {
                                  r.setColor(Color(0xFF00FF00));
                                  // With nothing pushed the colour becomes white, and the vertex
                                  // colour comes through unchanged. Had the green stayed in force,
                                  // 0xFF123456 would have become 0xFF003400.
                                  r.popColor();
                              },
                              0xFF123456, 0xFF123456}),
    [](const testing::TestParamInfo<ColorCase>& info) { return std::string(info.param.name); });

TEST(BaseRender, IndicesAreShiftedPastTheVerticesAlreadyInTheBatch) {
    RecordingRender render;
    render.drawVertexData(quad());
    VertexData triangle;
    // Only the number of vertices matters here. The quad already holds vertices 0 to 3, so the
    // triangle's indices 0, 1, 2 must be stored as 4, 5, 6.
    triangle.vertices.resize(3);
    triangle.indices = {0, 1, 2};
    render.drawVertexData(triangle);
    const std::vector<uint16_t> expected = {0, 1, 3, 3, 1, 2, 4, 5, 6};
    EXPECT_EQ(render.getBatchIndices(), expected);
}

// Draw calls for typical sequences of a frame: only texture and clip changes split the batch.
struct BatchingCase {
    const char* name;
    // Issues the state changes and draws of one frame between beginFrame and endFrame. It is
    // handed two different textures, and a case that needs fewer leaves the parameter unnamed.
    std::function<void(RecordingRender&, const std::shared_ptr<tarn::Texture>&,
                       const std::shared_ptr<tarn::Texture>&)>
        draw;
    unsigned drawCalls;
};

class BatchingTest : public testing::TestWithParam<BatchingCase> {};

TEST_P(BatchingTest, CountsDrawCalls) {
    RecordingRender render;
    auto atlas = render.createTexture();
    auto other = render.createTexture();
    render.beginFrame();
    GetParam().draw(render, atlas, other);
    // Submits whatever is still pending. Without it the last batch of each case would be missing
    // from the count.
    render.endFrame();
    EXPECT_EQ(render.getDrawCalls(), GetParam().drawCalls);
    // The renderer's own counter and the list of recorded batches must agree, so a draw call is
    // neither counted without a batch nor left out.
    EXPECT_EQ(render.batches.size(), GetParam().drawCalls);
    EXPECT_TRUE(render.getBatchVertices().empty());
    expectIndicesInRange(render);
}

INSTANTIATE_TEST_SUITE_P(BaseRender, BatchingTest,
                         testing::Values(BatchingCase{"sprites_of_one_atlas_with_moves_and_tints",
                                                      [](RecordingRender& r, auto atlas, auto) {
                                                          // Position and tint are written into the vertices,
                                                          // so neither needs a batch of its own. All 100
                                                          // sprites, 400 vertices, go out in one draw call
                                                          // although the texture is bound again on every pass.
                                                          for (int i = 0; i < 100; ++i) {
                                                              r.pushTransform();
                                                              r.multiplyTransform(translate(float(i), 0));
                                                              r.pushColor();
                                                              r.multiplyColor(Color(0x80FFFFFF));
                                                              r.bindTexture(atlas);
                                                              r.drawVertexData(quad());
                                                              r.popColor();
                                                              r.popTransform();
                                                          }
                                                      },
                                                      1},
                                         BatchingCase{"texture_change_starts_a_batch",
                                                      [](RecordingRender& r, auto atlas, auto other) {
                                                          r.bindTexture(atlas);
                                                          r.drawVertexData(quad());
                                                          r.bindTexture(other);
                                                          r.drawVertexData(quad());
                                                          // Going back to the first texture does not reopen
                                                          // its earlier batch. The draws keep their order, so
                                                          // atlas, other, atlas makes three batches, not two.
                                                          r.bindTexture(atlas);
                                                          r.drawVertexData(quad());
                                                      },
                                                      3},
                                         BatchingCase{"unbinding_starts_a_batch",
                                                      [](RecordingRender& r, auto atlas, auto) {
                                                          r.bindTexture(atlas);
                                                          r.drawVertexData(quad());
                                                          // No texture is a different state from the atlas, so
                                                          // the first quad is submitted here and the second at
                                                          // the end of the frame.
                                                          r.unbindTexture();
                                                          r.drawVertexData(quad());
                                                      },
                                                      2},
                                         BatchingCase{"clip_change_starts_a_batch",
                                                      [](RecordingRender& r, auto atlas, auto) {
                                                          r.bindTexture(atlas);
                                                          r.drawVertexData(quad());
                                                          r.pushClip();
                                                          // The first quad goes out before clipping starts,
                                                          // the second when the pop turns clipping off again,
                                                          // and the third at the end of the frame.
                                                          r.setClip(Rect(0, 0, 10, 10), false);
                                                          r.drawVertexData(quad());
                                                          r.popClip();
                                                          r.drawVertexData(quad());
                                                      },
                                                      3},
                                         BatchingCase{"nothing_drawn_nothing_submitted",
                                                      [](RecordingRender& r, auto atlas, auto other) {
                                                          // All these calls change state while the batch is
                                                          // empty. With no geometry gathered there is nothing
                                                          // to submit, so no empty draw call may appear.
                                                          r.bindTexture(atlas);
                                                          r.bindTexture(other);
                                                          r.setClip(Rect(0, 0, 1, 1), true);
                                                          r.disableClip();
                                                      },
                                                      0}),
                         [](const testing::TestParamInfo<BatchingCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(BaseRender, BatchKeepsTheTextureAndClipItWasDrawnWith) {
    RecordingRender render;
    auto atlas = render.createTexture();
    auto other = render.createTexture();
    render.bindTexture(atlas);
    render.drawVertexData(quad());
    render.bindTexture(atlas); // the bound one again: no flush
    render.drawVertexData(quad());
    // Changing the clip submits both quads with the old state. The texture change that follows
    // finds an empty batch, so the two changes together cost one split and two batches result.
    render.setClip(Rect(1, 2, 3, 4), true);
    render.bindTexture(other);
    render.drawVertexData(quad());
    render.endFrame();
    ASSERT_EQ(render.batches.size(), 2u);
    EXPECT_EQ(render.batches[0].texture, atlas);
    EXPECT_EQ(render.batches[0].vertices.size(), 8u);
    EXPECT_FALSE(render.batches[0].clipEnabled);
    EXPECT_EQ(render.batches[1].texture, other);
    EXPECT_TRUE(render.batches[1].clipEnabled);
    EXPECT_EQ(render.batches[1].clip, Rect(1, 2, 3, 4));
}

// The batch is submitted before it would need more vertices than 16-bit indices address, so no
// index ever wraps around to an earlier vertex.
TEST(BaseRender, FullBatchIsSubmittedBeforeIndicesWrap) {
    RecordingRender render;
    const VertexData sprite = quad();
    // A quad has four vertices, so this many fill a batch exactly: 16384 sprites make 65536
    // vertices. The extra sprite drawn below must open a second batch.
    const size_t spritesPerBatch = tarn::BaseRender::kMaxBatchVertices / 4;
    for (size_t i = 0; i < spritesPerBatch + 1; ++i) {
        render.drawVertexData(sprite);
    }
    render.endFrame();
    ASSERT_EQ(render.batches.size(), 2u);
    EXPECT_EQ(render.batches[0].vertices.size(), tarn::BaseRender::kMaxBatchVertices);
    // The last vertex of a full batch has the highest number a 16-bit index can hold.
    EXPECT_EQ(*std::max_element(render.batches[0].indices.begin(), render.batches[0].indices.end()), 65535);
    EXPECT_EQ(render.batches[1].vertices.size(), 4u);
    // Indices count from zero again in a new batch, so the lone sprite's are stored just as it
    // brought them.
    EXPECT_EQ(render.batches[1].indices, sprite.indices);
    expectIndicesInRange(render);
}

TEST(BaseRender, BatchIsSubmittedBeforeTheIndexBufferOverflows) {
    RecordingRender render;
    VertexData fan; // few vertices, many indices: two fit in the index buffer, a third does not
    fan.vertices.resize(3);
    const size_t half = tarn::BaseRender::kMaxBatchIndices / 2;
    // Rounded down to a multiple of three so that the mesh is made of whole triangles. Half the
    // buffer less at most two indices still leaves no room for a third mesh, while nine vertices
    // stay far below the vertex limit.
    fan.indices.assign(half - half % 3, 0);
    for (int i = 0; i < 3; ++i) {
        render.drawVertexData(fan);
    }
    render.endFrame();
    ASSERT_EQ(render.batches.size(), 2u);
    EXPECT_EQ(render.batches[0].indices.size(), 2 * fan.indices.size());
    EXPECT_EQ(render.batches[1].indices.size(), fan.indices.size());
    expectIndicesInRange(render);
}

TEST(BaseRender, MeshLargerThanTheIndexBufferIsDrawnInWholeTriangles) {
    RecordingRender render;
    VertexData mesh;
    mesh.vertices.resize(6);
    // A little more than the index buffer holds.
    for (size_t i = 0; i < tarn::BaseRender::kMaxBatchIndices / 3 + 1000; ++i) {
        // The triangles alternate between vertices 0, 1, 2 and 3, 4, 5, so both halves of the
        // vertex list are in use wherever the mesh is split.
        const uint16_t first = (i % 2) * 3;
        mesh.indices.insert(mesh.indices.end(), {first, uint16_t(first + 1), uint16_t(first + 2)});
    }
    render.drawVertexData(mesh);
    render.endFrame();
    ASSERT_EQ(render.batches.size(), 2u);
    size_t total = 0;
    for (const auto& batch : render.batches) {
        EXPECT_LE(batch.indices.size(), tarn::BaseRender::kMaxBatchIndices);
        // A cut inside a triangle would make each batch join corners that don't belong together,
        // so every batch must hold a multiple of three.
        EXPECT_EQ(batch.indices.size() % 3, 0u);
        total += batch.indices.size();
    }
    // Together the batches must hold each index of the mesh once, with none lost or repeated at
    // the split.
    EXPECT_EQ(total, mesh.indices.size());
    expectIndicesInRange(render);
}

TEST(BaseRender, MeshWhoseIndicesPointPastItsVerticesIsNotDrawn) {
    RecordingRender render;
    render.drawVertexData(quad());
    VertexData broken;
    broken.vertices.resize(3);
    broken.indices = {0, 1, 3}; // 3 would reach into the next mesh's vertices
    testing::internal::CaptureStdout();
    // The bad mesh is refused as a whole. Behind the first quad its index 3 would be stored as 7,
    // which is a vertex of the next quad once that is added.
    render.drawVertexData(broken);
    const std::string output = testing::internal::GetCapturedStdout();
    EXPECT_NE(output.find("points past the mesh's 3 vertices"), std::string::npos) << output;
    render.drawVertexData(quad());
    render.endFrame();
    ASSERT_EQ(render.batches.size(), 1u);
    EXPECT_EQ(render.batches[0].vertices.size(), 8u);
    // The second quad is shifted by 4, not by 7, which shows that the refused mesh left no
    // vertices behind.
    EXPECT_EQ(render.batches[0].indices, (std::vector<uint16_t>{0, 1, 3, 3, 1, 2, 4, 5, 7, 7, 5, 6}));
}

// A back end that cannot submit leaves its batch in place; the batch must not grow past its limits.
class StuckRender : public RecordingRender {
public:
    // The batch is neither recorded nor emptied, so drawVertexData finds it just as full after
    // asking for a flush as before.
    void flush() override {}
};

TEST(BaseRender, BatchThatCannotBeSubmittedIsDroppedInsteadOfWrapping) {
    StuckRender render;
    testing::internal::CaptureStdout();
    // The first 16384 quads fill all 65536 vertices. For one more the flush brings no room, so the
    // full batch is dropped with a message and the last quad starts a new one at index 0.
    for (size_t i = 0; i < tarn::BaseRender::kMaxBatchVertices / 4 + 1; ++i) {
        render.drawVertexData(quad());
    }
    const std::string output = testing::internal::GetCapturedStdout();
    EXPECT_NE(output.find("dropping 65536 vertices"), std::string::npos) << output;
    EXPECT_EQ(render.getBatchVertices().size(), 4u);
    for (uint16_t index : render.getBatchIndices()) {
        EXPECT_LT(index, 4);
    }
}

class ClipTest : public testing::Test {
protected:
    void SetUp() override {
        // An offset of (8, 0) and a scale of 0.5. Together with the translation below, a design
        // point p ends up at (p + (30, 40)) / 0.5 + (8, 0).
        render.setInputMapping(glm::vec2(8.0f, 0.0f), glm::vec2(0.5f));
        render.setTransform(translate(30, 40));
    }
    RecordingRender render;
};

TEST_F(ClipTest, DesignRectangleGoesThroughTransformAndInputMapping) {
    // With false the rectangle is in design coordinates: the corner becomes 30 / 0.5 + 8 = 68 and
    // 40 / 0.5 = 80, and the size doubles to 200 by 40. With true, as the tests below show, the
    // numbers are taken as they are.
    render.setClip(Rect(0, 0, 100, 20), false);
    EXPECT_TRUE(render.isClipEnabled());
    EXPECT_EQ(render.getClipRect(), Rect(68, 80, 200, 40));
    // Maps to (31 / 0.5 + 8, 42 / 0.5) = (70, 84) with size 6 by 8. That lies wholly inside the
    // first clip, so the overlap is the new rectangle itself.
    render.setClip(Rect(1, 2, 3, 4), false);
    // Nested: only the overlap of both remains.
    EXPECT_EQ(render.getClipRect(), Rect(70, 84, 6, 8));
}

TEST_F(ClipTest, NestedClipOutsideTheCurrentOneIsEmptyUntilPopped) {
    render.setClip(Rect(0, 0, 100, 20), false);
    render.pushClip();
    render.setClip(Rect(1000, 1000, 10, 10), true);
    // An empty rectangle with clipping still on means that nothing is visible. Turning clipping
    // off here would show everything instead.
    EXPECT_EQ(render.getClipRect(), Rect());
    EXPECT_TRUE(render.isClipEnabled());
    render.popClip();
    EXPECT_TRUE(render.isClipEnabled());
    EXPECT_EQ(render.getClipRect(), Rect(68, 80, 200, 40));
}

TEST_F(ClipTest, PopRestoresDisabledStateAndEmptyStackTurnsClippingOff) {
    render.pushClip(); // off
    render.setClip(Rect(0, 0, 10, 10), true);
    render.pushClip(); // on
    render.setClip(Rect(2, 2, 2, 2), true);
    render.popClip();
    EXPECT_EQ(render.getClipRect(), Rect(0, 0, 10, 10));
    EXPECT_TRUE(render.isClipEnabled());
    render.popClip();
    EXPECT_FALSE(render.isClipEnabled());
    render.setClip(Rect(0, 0, 10, 10), true);
    // The clip set just above was never saved, so the pop does not go back to it but turns
    // clipping off.
    render.popClip(); // nothing pushed
    EXPECT_FALSE(render.isClipEnabled());
}

// Geometry gathered inside a clip is submitted under that clip when the clip is popped, not under
// the outer one that the pop restores.
TEST_F(ClipTest, PopSubmitsWhatWasDrawnInsideUnderTheInnerClip) {
    render.setClip(Rect(0, 0, 100, 100), true);
    render.pushClip();
    render.setClip(Rect(10, 10, 20, 20), true);
    render.drawVertexData(quad());
    render.popClip();
    render.pushClip();
    render.setClip(Rect(50, 50, 10, 10), true);
    render.drawVertexData(quad());
    render.popClip();
    render.drawVertexData(quad());
    // Turning clipping off is itself a clip change, so it submits the third quad under the outer
    // clip. No endFrame is needed before the batches are read.
    render.disableClip();
    ASSERT_EQ(render.batches.size(), 3u);
    EXPECT_EQ(render.batches[0].clip, Rect(10, 10, 20, 20));
    EXPECT_EQ(render.batches[1].clip, Rect(50, 50, 10, 10));
    EXPECT_EQ(render.batches[2].clip, Rect(0, 0, 100, 100));
    for (const auto& batch : render.batches) {
        EXPECT_TRUE(batch.clipEnabled);
    }
}

TEST(BaseRender, CurrentRendererIsTheInstalledOne) {
    RecordingRender render;
    tarn::Render* before = tarn::BaseRender::current();
    tarn::BaseRender::setCurrent(&render);
    EXPECT_EQ(tarn::BaseRender::current(), &render);
    // The renderer is a local variable, so the earlier pointer has to be put back before it goes
    // out of scope. The check above is an EXPECT, so this line runs even when it fails.
    tarn::BaseRender::setCurrent(before);
}

} // namespace
