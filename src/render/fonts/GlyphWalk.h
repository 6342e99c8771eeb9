#pragma once

// The glyph walk shared by the bitmap and the TrueType font: drawing, draw data, measuring and
// filtering over a font's glyph and kerning tables. A font hands in its tables as an object with
//   const Glyph* glyph(uint32_t code) const;            // none when the font has no such glyph
//   bool kerning(uint32_t first, uint32_t second, float& amount) const;

#include "render/BaseRender.h"
#include "render/DrawData.h"
#include "render/VertexData.h"
#include "render/fonts/Font.h"

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tarn {
namespace glyphwalk {

// A byte is a signed character widened to 32 bits: 0x01..0x7F name glyphs 1..127, and 0x80..0xFF
// name ids from 0xFFFFFF80 up, which no glyph has.
inline uint32_t characterCode(char byte) {
    return static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(byte)));
}

// Calls place(glyph, origin) for every glyph of the text in order. The pen starts at the position;
// a line break moves it one line down to x = 0; drop is how far above the pen a glyph's origin lies.
template <typename Tables, typename Place>
void walk(const Tables& tables, const glm::vec3& position, const std::string& text, float spacing,
          float lineHeight, float drop, Place&& place) {
    glm::vec2 pen(position.x, position.y);
    uint32_t previous = 0;
    for (const char byte : text) {
        if (byte == '\n') {
            pen.y += lineHeight;
            pen.x = 0.0f;
            previous = 0;
            continue;
        }
        const uint32_t code = characterCode(byte);
        float amount = 0.0f;
        if (previous != 0 && tables.kerning(previous, code, amount)) {
            pen.x += amount;
        }
        const Glyph* glyph = tables.glyph(code);
        if (glyph == nullptr) {
            continue;
        }
        place(*glyph, glm::vec3(pen.x, pen.y - drop, position.z));
        pen.x += glyph->xAdvance;
        previous = code;
        if (byte == ' ') {
            pen.x += spacing;
        }
    }
}

// One draw call per glyph through the current renderer; its batching joins them.
template <typename Tables>
void draw(const Tables& tables, const glm::vec3& position, const std::string& text, float spacing,
          float lineHeight, float drop) {
    Render* render = BaseRender::current();
    if (render == nullptr) {
        return;
    }
    VertexData quad;
    walk(tables, position, text, spacing, lineHeight, drop, [&](const Glyph& glyph, const glm::vec3& origin) {
        render->bindTexture(glyph.texture);
        quad.vertices.clear();
        quad.indices.clear();
        glyph.appendQuad(quad, origin);
        render->drawVertexData(quad);
    });
}

// Grows geometrically, so that a text appended line by line is not copied at every line.
template <typename Item> void reserveAtLeast(std::vector<Item>& items, std::size_t count) {
    if (items.capacity() < count) {
        items.reserve(std::max(count, 2 * items.capacity()));
    }
}

// The glyph quads go straight into the list's meshes, merged by texture.
template <typename Tables>
void appendDrawData(const Tables& tables, DrawData& data, const glm::vec3& position, const std::string& text,
                    float spacing, float lineHeight, float drop) {
    const VertexData* reserved = nullptr;
    walk(tables, position, text, spacing, lineHeight, drop, [&](const Glyph& glyph, const glm::vec3& origin) {
        VertexData& mesh = data.meshFor(glyph.texture);
        if (&mesh != reserved) {
            // Room for the whole text at once (a quad a byte at most), rather than growing glyph by
            // glyph: a text laid out for the first time then costs two allocations, not a dozen.
            reserveAtLeast(mesh.vertices, mesh.vertices.size() + 4 * text.size());
            reserveAtLeast(mesh.indices, mesh.indices.size() + 6 * text.size());
            reserved = &mesh;
        }
        glyph.appendQuad(mesh, origin);
    });
}

template <typename Tables>
std::shared_ptr<DrawData> makeDrawData(const Tables& tables, const glm::vec3& position,
                                       const std::string& text, float spacing, float lineHeight, float drop) {
    auto data = std::make_shared<DrawData>();
    appendDrawData(tables, *data, position, text, spacing, lineHeight, drop);
    return data;
}

// The last line's width (no spacing) and one line's height. Unlike drawing, a byte without a glyph
// still counts as the previous character for kerning.
template <typename Tables>
glm::vec2 measure(const Tables& tables, const std::string& text, float lineHeight) {
    float width = 0.0f;
    uint32_t previous = 0;
    size_t index = 0;
    while (index < text.size()) {
        if (text[index] == '\n') {
            while (index < text.size() && text[index] == '\n') {
                ++index;
            }
            width = 0.0f;
            previous = 0;
            continue;
        }
        const uint32_t code = characterCode(text[index]);
        float amount = 0.0f;
        if (previous != 0 && tables.kerning(previous, code, amount)) {
            width += amount;
        }
        if (const Glyph* glyph = tables.glyph(code)) {
            width += glyph->xAdvance;
        }
        previous = code;
        ++index;
    }
    return glm::vec2(width, lineHeight);
}

// The text less line breaks, carriage returns and bytes without a glyph.
template <typename Tables> std::string filter(const Tables& tables, const std::string& text) {
    std::string kept;
    kept.reserve(text.size());
    for (const char byte : text) {
        if (byte != '\n' && byte != '\r' && tables.glyph(characterCode(byte)) != nullptr) {
            kept += byte;
        }
    }
    return kept;
}

} // namespace glyphwalk
} // namespace tarn
