/*
 * Turns a parsed XML font description into lookup tables once, in the constructor, and answers all
 * later text requests from them. Page images are loaded first, then characters, which take their
 * texture and size from a page, then kerning amounts. Drawing, measuring and filtering hand this
 * object to the shared glyph walk, which calls back into glyph() and kerning() for the bytes of
 * the text. An empty font goes the same way: its lookups find nothing, so nothing is drawn.
 */
#include "render/fonts/BMFont.h"

#include "core/Log.h"
#include "render/FrameCache.h"
#include "render/fonts/GlyphWalk.h"

#include <tinyxml2.h>

namespace tarn {

namespace {

// A missing or unparsable attribute leaves the preset 0 in place, because tinyxml2 writes the
// result only on success; floatOf relies on the same.
unsigned unsignedOf(const tinyxml2::XMLElement* element, const char* name) {
    unsigned value = 0;
    element->QueryUnsignedAttribute(name, &value);
    return value;
}

float floatOf(const tinyxml2::XMLElement* element, const char* name) {
    float value = 0.0f;
    element->QueryFloatAttribute(name, &value);
    return value;
}

// What the file lacks for a whole font, or null when nothing is missing.
const char* missingPart(const tinyxml2::XMLElement* root) {
    if (root == nullptr) {
        return "no root element";
    }
    // The order matters: the page loop below dereferences "pages", which is only known to exist
    // once this loop has passed. An element that is present but empty is accepted.
    for (const char* part : {"common", "pages", "chars", "kernings"}) {
        if (root->FirstChildElement(part) == nullptr) {
            return part;
        }
    }
    for (const tinyxml2::XMLElement* page = root->FirstChildElement("pages")->FirstChildElement("page");
         page != nullptr; page = page->NextSiblingElement("page")) {
        if (page->Attribute("file") == nullptr) {
            return "a page's \"file\"";
        }
    }
    return nullptr;
}

} // namespace

BMFont::BMFont(const tinyxml2::XMLElement* root, const std::string& fileName) {
    // Checked before anything is read, so that a broken file leaves no half-built font.
    if (const char* missing = missingPart(root)) {
        log("Bitmap font %s: %s is missing, the font is empty", fileName.c_str(), missing);
        return;
    }
    const tinyxml2::XMLElement* common = root->FirstChildElement("common");
    lineHeightValue = floatOf(common, "lineHeight");
    baseValue = floatOf(common, "base");
    const float addXAdvance = floatOf(common, "addXAdvance");

    // missingPart has vouched for "file" on each page; a null there could not be appended to the
    // path.
    for (const tinyxml2::XMLElement* page = root->FirstChildElement("pages")->FirstChildElement("page");
         page != nullptr; page = page->NextSiblingElement("page")) {
        pages[unsignedOf(page, "id")] =
            FrameCache::instance().getFrame(std::string("data/fonts/") + page->Attribute("file"));
    }

    for (const tinyxml2::XMLElement* character = root->FirstChildElement("chars")->FirstChildElement("char");
         character != nullptr; character = character->NextSiblingElement("char")) {
        // A character naming an unlisted page is dropped with a log line and the rest are still
        // read. Using find rather than [] avoids creating an empty page for it.
        auto page = pages.find(unsignedOf(character, "page"));
        if (page == pages.end()) {
            log("Incorrect page");
            continue;
        }
        // The last "char" with a given id wins, since the whole glyph is overwritten.
        Glyph& stored = glyphs[unsignedOf(character, "id")];
        stored = readGlyph(page->second, character);
        // The font-wide extra goes on top of the glyph's own advance: xadvance 10 with addXAdvance
        // 2 moves the pen by 12.
        stored.xAdvance += addXAdvance;
    }

    for (const tinyxml2::XMLElement* pair = root->FirstChildElement("kernings")->FirstChildElement("kerning");
         pair != nullptr; pair = pair->NextSiblingElement("kerning")) {
        // Keyed by left character, then right, so the amount for one order says nothing about the
        // reverse.
        kernings[unsignedOf(pair, "first")][unsignedOf(pair, "second")] = floatOf(pair, "amount");
    }
}

Glyph BMFont::readGlyph(const SpriteFrame& page, const tinyxml2::XMLElement* character) {
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
    // The rectangle is collected in locals first, as corners can only be computed once all
    // attributes are seen, whatever their order.
    Glyph glyph;
    // Attributes in document order, by exact name: a repeated one is not possible in XML, but an
    // unknown one is simply passed over.
    for (const tinyxml2::XMLAttribute* attribute = character->FirstAttribute(); attribute != nullptr;
         attribute = attribute->Next()) {
        const std::string name = attribute->Name();
        float value = 0.0f;
        if (name == "id") {
            unsigned id = 0;
            attribute->QueryUnsignedValue(&id);
            glyph.id = id;
            continue;
        }
        attribute->QueryFloatValue(&value);
        if (name == "x") {
            x = value;
        } else if (name == "y") {
            y = value;
        } else if (name == "width") {
            width = value;
        } else if (name == "height") {
            height = value;
        } else if (name == "xoffset") {
            glyph.xOffset = value;
        } else if (name == "yoffset") {
            glyph.yOffset = value;
        } else if (name == "xadvance") {
            glyph.xAdvance = value;
        }
    }
    glyph.texture = page.getTexture();
    const glm::vec2 pageSize = page.getSize();
    // Pixels become fractions of the page: x 64 and width 32 on a page 256 wide give left 0.25 and
    // right 0.375.
    const float left = x / pageSize.x;
    const float top = y / pageSize.y;
    const float right = (x + width) / pageSize.x;
    const float bottom = (y + height) / pageSize.y;
    glyph.uv[0] = {left, top};
    glyph.uv[1] = {right, top};
    glyph.uv[2] = {right, bottom};
    glyph.uv[3] = {left, bottom};
    // The quad keeps pixel size and leaves the base out; the walk subtracts that from the pen.
    // With pen y 100, base 30 and yoffset 5, the top edge lands at 75.
    const float xo = glyph.xOffset;
    const float yo = glyph.yOffset;
    glyph.quad[0] = {xo, yo, 0.0f};
    glyph.quad[1] = {xo + width, yo, 0.0f};
    glyph.quad[2] = {xo + width, yo + height, 0.0f};
    glyph.quad[3] = {xo, yo + height, 0.0f};
    return glyph;
}

void BMFont::uploadTextures() {
    // Glyphs need no update here, since readGlyph already gave them their page's texture.
    for (auto& [id, page] : pages) {
        page.uploadTexture();
    }
}

const Glyph* BMFont::glyph(uint32_t code) const {
    auto found = glyphs.find(code);
    // The pointer refers into the font's own map, so it must not outlive the font.
    return found != glyphs.end() ? &found->second : nullptr;
}

// False leaves amount untouched, and the walk then adds nothing to the pen.
bool BMFont::kerning(uint32_t first, uint32_t second, float& amount) const {
    auto row = kernings.find(first);
    if (row == kernings.end()) {
        return false;
    }
    auto found = row->second.find(second);
    if (found == row->second.end()) {
        return false;
    }
    amount = found->second;
    return true;
}

void BMFont::drawWithSpacing(const glm::vec3& position, const std::string& text, float spacing) {
    // The base is passed as the walk's drop, turning a baseline position into the line's top, from
    // which yoffset counts.
    glyphwalk::draw(*this, position, text, spacing, lineHeightValue, baseValue);
}

std::shared_ptr<DrawData> BMFont::makeDrawData(const glm::vec3& position, const std::string& text,
                                               float spacing) {
    return glyphwalk::makeDrawData(*this, position, text, spacing, lineHeightValue, baseValue);
}

void BMFont::appendDrawData(DrawData& data, const glm::vec3& position, const std::string& text,
                            float spacing) {
    glyphwalk::appendDrawData(*this, data, position, text, spacing, lineHeightValue, baseValue);
}

glm::vec2 BMFont::measureText(const std::string& text) {
    return glyphwalk::measure(*this, text, lineHeightValue);
}

std::string BMFont::filterText(const std::string& text) {
    return glyphwalk::filter(*this, text);
}

} // namespace tarn
