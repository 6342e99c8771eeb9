// The built-in vector font: where its text lands, what it measures, and bytes it has no shape for.

#include "RecordingRender.h"
#include "render/DrawData.h"
#include "render/fonts/EasyFont.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using tarn::EasyFont;
using tarn_test::RecordingRender;

// Every vertex the renderer was given while drawing the text, in order.
std::vector<tarn::Vertex> drawn(EasyFont& font, const glm::vec3& position, const std::string& text) {
    RecordingRender render;
    tarn::Render* before = tarn::BaseRender::current();
    tarn::BaseRender::setCurrent(&render);
    render.beginFrame();
    font.drawAt(position, text);
    render.endFrame();
    tarn::BaseRender::setCurrent(before);
    std::vector<tarn::Vertex> vertices;
    for (const RecordingRender::Batch& batch : render.batches) {
        EXPECT_FALSE(batch.texture);
        vertices.insert(vertices.end(), batch.vertices.begin(), batch.vertices.end());
    }
    return vertices;
}

bool samePlaces(const std::vector<tarn::Vertex>& a, const std::vector<tarn::Vertex>& b) {
    return std::equal(
        a.begin(), a.end(), b.begin(), b.end(),
        [](const tarn::Vertex& x, const tarn::Vertex& y) { return x.x == y.x && x.y == y.y && x.z == y.z; });
}

TEST(EasyFontTest, MeasuresTheWidestLineAndTwelvePerLine) {
    struct Case {
        std::string text;
        glm::vec2 size;
    };
    EasyFont font;
    const float ab = font.measureText("ab").x;
    const float cde = font.measureText("cde").x;
    ASSERT_GT(ab, 0.0f);
    ASSERT_GT(cde, ab);
    const Case cases[] = {
        {"", {0.0f, 0.0f}},        {"ab", {ab, 12.0f}},   {"ab\ncde", {cde, 24.0f}},
        {"cde\nab", {cde, 24.0f}}, {"ab\n", {ab, 12.0f}}, {"ab\n\ncde", {cde, 36.0f}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(font.measureText(c.text), c.size) << c.text;
    }
    EXPECT_EQ(font.lineHeight(), 12.0f);
    EXPECT_EQ(font.base(), 12.0f);
}

// The text's top line sits three quarters of its whole height above the position; the spacing
// argument changes nothing, and a line break goes back to the position's x.
TEST(EasyFontTest, TextHangsFromThreeQuartersOfItsHeightAboveThePosition) {
    struct Case {
        std::string text;
        float top;
    };
    EasyFont font;
    const Case cases[] = {{"H", 50.0f - 9.0f}, {"H\nH", 50.0f - 18.0f}};
    for (const Case& c : cases) {
        const std::vector<tarn::Vertex> vertices = drawn(font, {10.0f, 50.0f, 0.0f}, c.text);
        ASSERT_FALSE(vertices.empty()) << c.text;
        float left = vertices[0].x;
        float top = vertices[0].y;
        for (const tarn::Vertex& vertex : vertices) {
            left = std::min(left, vertex.x);
            top = std::min(top, vertex.y);
            EXPECT_EQ(vertex.color.value, 0xFFFFFFFFu);
        }
        EXPECT_EQ(left, 10.0f) << c.text;
        EXPECT_EQ(top, c.top) << c.text;
    }
    RecordingRender render;
    tarn::Render* before = tarn::BaseRender::current();
    tarn::BaseRender::setCurrent(&render);
    render.beginFrame();
    font.drawWithSpacing({10.0f, 50.0f, 0.0f}, "a b", 40.0f);
    render.endFrame();
    tarn::BaseRender::setCurrent(before);
    ASSERT_EQ(render.batches.size(), 1u);
    EXPECT_TRUE(samePlaces(render.batches[0].vertices, drawn(font, {10.0f, 50.0f, 0.0f}, "a b")));
}

TEST(EasyFontTest, DrawDataIsOneUntexturedBatchOfWhatDrawingDraws) {
    EasyFont font;
    const glm::vec3 position(3.0f, 30.0f, 0.0f);
    const std::shared_ptr<tarn::DrawData> data = font.makeDrawData(position, "Tally\nTown", 0.0f);
    ASSERT_EQ(data->batches.size(), 1u);
    EXPECT_FALSE(data->batches[0].texture);
    EXPECT_TRUE(samePlaces(data->batches[0].mesh.vertices, drawn(font, position, "Tally\nTown")));
    const size_t quads = data->batches[0].mesh.vertices.size() / 4;
    EXPECT_EQ(data->batches[0].mesh.indices.size(), quads * 6);
    EXPECT_TRUE(font.makeDrawData(position, "", 0.0f)->batches.empty());
}

// 64 bytes a quad in a buffer of 99,999 bytes: the rest of a long text is left out.
TEST(EasyFontTest, OneCallDrawsAtMostWhatItsBufferHolds) {
    EasyFont font;
    const std::shared_ptr<tarn::DrawData> data = font.makeDrawData({}, std::string(2000, 'W'), 0.0f);
    ASSERT_EQ(data->batches.size(), 1u);
    EXPECT_EQ(data->batches[0].mesh.vertices.size(), 1562u * 4u);
}

// Its shapes cover only the printable bytes; every other byte but the line break is shown and
// measured as a question mark, never looked up past the end of the shapes.
TEST(EasyFontTest, BytesWithoutAShapeAreShownAsQuestionMarks) {
    EasyFont font;
    const std::vector<tarn::Vertex> question = drawn(font, {5.0f, 40.0f, 0.0f}, "a?b");
    ASSERT_FALSE(question.empty());
    for (const char byte : {'\x00', '\x01', '\t', '\r', '\x1F', '\x7F', '\x80', '\xC3', '\xFF'}) {
        const std::string text = std::string("a") + byte + "b";
        EXPECT_EQ(font.measureText(text), font.measureText("a?b")) << int(byte);
        EXPECT_TRUE(samePlaces(drawn(font, {5.0f, 40.0f, 0.0f}, text), question)) << int(byte);
        const std::shared_ptr<tarn::DrawData> data = font.makeDrawData({5.0f, 40.0f, 0.0f}, text, 0.0f);
        ASSERT_EQ(data->batches.size(), 1u);
        EXPECT_TRUE(samePlaces(data->batches[0].mesh.vertices, question)) << int(byte);
    }
    EXPECT_EQ(font.filterText("a\x01\n\xFF"), "a\x01\n\xFF");
}

} // namespace
