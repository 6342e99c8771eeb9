#include "render/fonts/EasyFont.h"

#include "render/DrawData.h"

namespace tarn {

// Placeholder until the built-in font is drawn through stb_easy_font.
void EasyFont::uploadTextures() {}

void EasyFont::drawWithSpacing(const glm::vec3&, const std::string&, float) {}

std::shared_ptr<DrawData> EasyFont::makeDrawData(const glm::vec3&, const std::string&, float) {
    return std::make_shared<DrawData>();
}

glm::vec2 EasyFont::measureText(const std::string&) {
    return glm::vec2(0.0f, 12.0f);
}

std::string EasyFont::filterText(const std::string& text) {
    return text;
}

float EasyFont::lineHeight() {
    return 12.0f;
}

float EasyFont::base() {
    return 12.0f;
}

} // namespace tarn
