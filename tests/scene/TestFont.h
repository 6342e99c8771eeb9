#pragma once

#include "render/DrawData.h"
#include "render/VertexData.h"
#include "render/fonts/Font.h"

#include <glm/vec3.hpp>

#include <memory>
#include <string>
#include <vector>

namespace tarn_test {

// A font with fixed metrics that records what it is asked to build. Every byte but the line break
// advances the pen by `advance`; every byte but the space and the line break is an untextured, opaque
// white quad one advance wide whose top lies `base` above the pen and which is one line high. It
// measures as the glyph fonts do: the last line's width and one line's height.
class TestFont : public tarn::Font {
public:
    struct Call {
        glm::vec3 position;
        std::string text;
        float spacing;
    };

    static constexpr float advance = 10.0f;
    static constexpr float height = 20.0f;
    static constexpr float baseline = 16.0f;

    void uploadTextures() override { ++uploads; }

    void drawWithSpacing(const glm::vec3& position, const std::string& text, float spacing) override {
        drawn.push_back(Call{position, text, spacing});
    }

    std::shared_ptr<tarn::DrawData> makeDrawData(const glm::vec3& position, const std::string& text,
                                                 float spacing) override {
        built.push_back(Call{position, text, spacing});
        auto data = std::make_shared<tarn::DrawData>();
        glm::vec3 pen = position;
        for (char c : text) {
            if (c == '\n') {
                pen.x = 0.0f;
                pen.y += height;
                continue;
            }
            if (c != ' ') {
                data->add(nullptr, quad(pen.x, pen.y - baseline));
            }
            pen.x += advance + (c == ' ' ? spacing : 0.0f);
        }
        return data;
    }

    glm::vec2 measureText(const std::string& text) override {
        ++measures;
        const size_t lineStart = text.rfind('\n');
        const size_t lastLine = lineStart == std::string::npos ? text.size() : text.size() - lineStart - 1;
        return glm::vec2(advance * static_cast<float>(lastLine), height);
    }

    std::string filterText(const std::string& text) override { return text; }
    float lineHeight() override { return height; }
    float base() override { return baseline; }

    // The left edges of the glyph quads that the draw data holds, in drawing order.
    static std::vector<float> glyphLefts(const tarn::DrawData& data) {
        std::vector<float> lefts;
        for (const tarn::DrawData::Batch& batch : data.batches) {
            for (size_t i = 0; i < batch.mesh.vertices.size(); i += 4) {
                lefts.push_back(batch.mesh.vertices[i].x);
            }
        }
        return lefts;
    }

    int uploads = 0;
    int measures = 0;
    std::vector<Call> drawn;
    std::vector<Call> built;

private:
    static tarn::VertexData quad(float left, float top) {
        tarn::VertexData data;
        const tarn::Color white(0xFFFFFFFFu);
        data.vertices = {{left, top, 0.0f, white, 0.0f, 0.0f},
                         {left + advance, top, 0.0f, white, 0.0f, 0.0f},
                         {left + advance, top + height, 0.0f, white, 0.0f, 0.0f},
                         {left, top + height, 0.0f, white, 0.0f, 0.0f}};
        data.indices = {0, 1, 3, 3, 1, 2};
        return data;
    }
};

} // namespace tarn_test
