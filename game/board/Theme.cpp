#include "board/Theme.h"

#include "scene/ResourceCache.h"

#include <cstdio>

namespace {

// Function-local, so that code running during static initialisation already finds the names.
std::string& currentTheme() {
    static std::string* theme = new std::string(defaultThemeName());
    return *theme;
}

std::string padded(int value) {
    char text[32];
    std::snprintf(text, sizeof(text), "%04d", value);
    return text;
}

// The file in the theme's folder when it is there, otherwise the default theme's file, whether that
// exists or not. The test looks at exactly that path from the working directory: no search folders,
// no atlases.
std::string withFallback(const std::string& theme, const std::string& tail) {
    std::string path = "data/themes/" + theme + tail;
    if (theme == defaultThemeName() || tarn::ResourceCache::instance().fileExists(path)) {
        return path;
    }
    return "data/themes/" + defaultThemeName() + tail;
}

} // namespace

const std::string& defaultThemeName() {
    static const std::string* name = new std::string("flat");
    return *name;
}

const std::string& currentThemeName() {
    return currentTheme();
}

void setCurrentThemeName(const std::string& theme) {
    currentTheme() = theme;
}

std::string themePieceSpritePath(const std::string& theme, int value) {
    return withFallback(theme, "/pieces/" + std::to_string(value) + ".sprite.xml");
}

std::string themePieceImagePath(const std::string& theme, int value) {
    return withFallback(theme, "/gfx/pieces/" + padded(value) + ".png");
}

std::string themeCellImagePath(const std::string& theme) {
    return withFallback(theme, "/gfx/cell.png");
}

std::string themeCrateSpritePath(const std::string& theme) {
    return withFallback(theme, "/crate.sprite.xml");
}

std::string themeBlockSpritePath(const std::string& theme) {
    return withFallback(theme, "/block.sprite.xml");
}

std::string themeLockSpritePath(const std::string& theme) {
    return withFallback(theme, "/lock.sprite.xml");
}

std::string themeIceSpritePath(const std::string& theme) {
    return withFallback(theme, "/ice.sprite.xml");
}

std::string themeTargetSpritePath(const std::string& theme, int value) {
    return withFallback(theme, "/pieces/t" + std::to_string(value) + ".sprite.xml");
}

std::string themeTargetImagePath(const std::string& theme, int value) {
    return withFallback(theme, "/gfx/pieces/t" + padded(value) + ".png");
}
