#pragma once

#include "render/VertexData.h"

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <cstdint>
#include <memory>
#include <string>

namespace tarn {

class DrawData;
class Texture;

// One character of a glyph font (bitmap or TrueType): where its pixels lie and how it moves the pen.
struct Glyph {
    // The character id the font file gave it; drawing looks glyphs up by the font's table key.
    uint32_t id = 0;
    // Empty until the font's textures are known (TrueType: until uploadTextures).
    std::shared_ptr<Texture> texture;
    // Corners relative to the pen, in the order top-left, top-right, bottom-right, bottom-left.
    glm::vec3 quad[4] = {};
    // Texture coordinates of the same corners.
    glm::vec2 uv[4] = {};
    float xOffset = 0.0f;
    float yOffset = 0.0f;
    float xAdvance = 0.0f;

    // Appends the glyph's quad at the position: four opaque white vertices and the two triangles
    // (top-left, top-right, bottom-left) and (bottom-left, top-right, bottom-right).
    void appendQuad(VertexData& data, const glm::vec3& position) const;
};

// How text is measured, filtered and drawn. A text is a string of bytes, one character each; there is
// no multi-byte decoding. Fonts are made and kept by the resource cache and shared by pointer.
class Font {
public:
    virtual ~Font() = default;

    // Makes the font's textures usable by the renderer; main thread, before the first draw. Calling
    // it again is harmless.
    virtual void uploadTextures() = 0;
    // drawAt at the origin.
    virtual void draw(const std::string& text) { drawAt(glm::vec3(0.0f), text); }
    // drawWithSpacing without extra spacing.
    virtual void drawAt(const glm::vec3& position, const std::string& text) {
        drawWithSpacing(position, text, 0.0f);
    }
    // Draws at once through the current renderer. The position is the pen of the first line (for the
    // glyph fonts its y is the first baseline); the spacing is added after every space.
    virtual void drawWithSpacing(const glm::vec3& position, const std::string& text, float spacing) = 0;
    // The same geometry, kept for drawing every frame instead of drawn now.
    virtual std::shared_ptr<DrawData> makeDrawData(const glm::vec3& position, const std::string& text,
                                                   float spacing) = 0;
    // The same geometry added to a list, which may reuse the storage of what it held before (a text
    // that changes builds its geometry again into the same list). By default through makeDrawData.
    virtual void appendDrawData(DrawData& data, const glm::vec3& position, const std::string& text,
                                float spacing);
    // The size the text takes (for the glyph fonts: the last line's width and one line's height).
    virtual glm::vec2 measureText(const std::string& text) = 0;
    // The text reduced to what the font can show.
    virtual std::string filterText(const std::string& text) = 0;
    // From one baseline to the next.
    virtual float lineHeight() = 0;
    // From the top of a line to its baseline.
    virtual float base() = 0;
};

} // namespace tarn
