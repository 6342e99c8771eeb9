#pragma once

#include <string>

// Themes are folders of sprites under "data/themes/". Every path built here falls back to the
// default theme "flat" for a file that the given theme lacks, so a theme holds only what differs.

// "flat".
const std::string& defaultThemeName();
// The theme the sprite paths are built for: the default until it is first set.
const std::string& currentThemeName();
void setCurrentThemeName(const std::string& theme);

// Sprite of a numbered piece: <theme>/pieces/<value>.sprite.xml.
std::string themePieceSpritePath(const std::string& theme, int value);
// Image of a piece, the value padded to four digits: <theme>/gfx/pieces/0002.png.
std::string themePieceImagePath(const std::string& theme, int value);
// Picture of an empty cell, drawn under whatever the cell holds: <theme>/gfx/cell.png.
std::string themeCellImagePath(const std::string& theme);
std::string themeCrateSpritePath(const std::string& theme);
std::string themeBlockSpritePath(const std::string& theme);
std::string themeLockSpritePath(const std::string& theme);
std::string themeIceSpritePath(const std::string& theme);
// Marker of a target cell: <theme>/pieces/t<value>.sprite.xml.
std::string themeTargetSpritePath(const std::string& theme, int value);
// Image of a target, the value padded to four digits: <theme>/gfx/pieces/t0004.png.
std::string themeTargetImagePath(const std::string& theme, int value);
