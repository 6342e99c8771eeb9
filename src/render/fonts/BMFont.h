#pragma once

#include "render/SpriteFrame.h"
#include "render/fonts/Font.h"

#include <cstdint>
#include <map>
#include <string>

namespace tinyxml2 {
class XMLElement;
} // namespace tinyxml2

namespace tarn {

// A bitmap font: glyphs are rectangles of page images, described by an XML font file ("common",
// "pages", "chars" and "kernings"). The pen's y is the baseline; a glyph's top-left corner lands at
// (pen.x + xoffset, pen.y - base + yoffset).
class BMFont : public Font {
public:
    // Reads the font from the root element of its file; the pages come from the resource cache as
    // "data/fonts/<file>". A file lacking one of the four elements, or a page without "file", gives an
    // empty font (no glyphs, no kerning, metrics 0) and one log line naming fileName.
    explicit BMFont(const tinyxml2::XMLElement* root, const std::string& fileName = std::string());

    // One glyph from a "char" element over its page's frame.
    static Glyph readGlyph(const SpriteFrame& page, const tinyxml2::XMLElement* character);

    void uploadTextures() override;
    void drawWithSpacing(const glm::vec3& position, const std::string& text, float spacing) override;
    std::shared_ptr<DrawData> makeDrawData(const glm::vec3& position, const std::string& text,
                                           float spacing) override;
    void appendDrawData(DrawData& data, const glm::vec3& position, const std::string& text,
                        float spacing) override;
    glm::vec2 measureText(const std::string& text) override;
    std::string filterText(const std::string& text) override;
    float lineHeight() override { return lineHeightValue; }
    float base() override { return baseValue; }

    // For the glyph walk.
    const Glyph* glyph(uint32_t code) const;
    bool kerning(uint32_t first, uint32_t second, float& amount) const;

    const std::map<uint32_t, Glyph>& getGlyphs() const { return glyphs; }
    const std::map<uint32_t, SpriteFrame>& getPages() const { return pages; }

private:
    float lineHeightValue = 0.0f;
    float baseValue = 0.0f;
    std::map<uint32_t, Glyph> glyphs;
    std::map<uint32_t, SpriteFrame> pages;
    std::map<uint32_t, std::map<uint32_t, float>> kernings;
};

} // namespace tarn
