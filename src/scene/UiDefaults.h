#pragma once

#include <memory>
#include <string>
#include <utility>

namespace tarn {

class Font;

// The user interface's process-wide defaults: the font of text that names none, and the effects a
// button plays when it is released.
class UiDefaults {
public:
    // Made on first use with the built-in font, and never freed.
    static UiDefaults& instance();

    UiDefaults(const UiDefaults&) = delete;
    UiDefaults& operator=(const UiDefaults&) = delete;

    // The game installs its own font once at set-up; text nodes made afterwards use it.
    void setFont(std::shared_ptr<Font> newFont) { font = std::move(newFont); }
    const std::string& getClickEffect() const { return clickEffect; }
    const std::string& getInactiveClickEffect() const { return inactiveClickEffect; }

    // Read directly by text nodes without a font and by the resource cache as its fallback.
    std::shared_ptr<Font> font;

private:
    UiDefaults();

    std::string clickEffect = "data/effects/click.xml";
    std::string inactiveClickEffect = "data/effects/click_inact.xml";
};

} // namespace tarn
