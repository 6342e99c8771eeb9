#pragma once

#include "render/fonts/Font.h"

namespace tarn {

// The built-in vector font: needs no file and is the UI's default font until the game installs its
// own. Lines are 12 units high.
class EasyFont : public Font {
public:
    void uploadTextures() override;
    void drawWithSpacing(const glm::vec3& position, const std::string& text, float spacing) override;
    std::shared_ptr<DrawData> makeDrawData(const glm::vec3& position, const std::string& text,
                                           float spacing) override;
    glm::vec2 measureText(const std::string& text) override;
    std::string filterText(const std::string& text) override;
    float lineHeight() override;
    float base() override;
};

} // namespace tarn
