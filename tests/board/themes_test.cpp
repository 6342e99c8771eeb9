/*
 * Checks the theme names and the path builders that turn a theme and a piece value into a file
 * under data/themes. The first test changes the current theme and puts the default back, as the
 * name outlives the test. The second builds a small data/themes tree in a temporary folder, makes
 * it the working directory, and runs a table of builder, theme and expected path against it. The
 * builders get the theme as an argument there, so the current theme plays no part.
 */
#include "board/LevelFixtures.h"
#include "board/Theme.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

namespace {

using tarn_test::TempFolder;
using tarn_test::WorkingDirectory;

TEST(Themes, CurrentThemeStartsAsTheDefault) {
    EXPECT_EQ(defaultThemeName(), "flat");
    EXPECT_EQ(currentThemeName(), "flat");
    setCurrentThemeName("editor");
    EXPECT_EQ(currentThemeName(), "editor");
    EXPECT_EQ(defaultThemeName(), "flat");
    // The name is shared by the whole process: left at "editor", it would reach whatever test runs
    // next.
    setCurrentThemeName(defaultThemeName());
}

TEST(Themes, PathsFallBackToFlatForFilesTheThemeLacks) {
    // A working directory whose data/themes holds a few files of "flat" and of "editor"; a file in
    // neither theme still gets the "flat" path.
    TempFolder root;
    for (const char* file :
         {"flat/pieces/8.sprite.xml", "flat/crate.sprite.xml", "flat/gfx/pieces/0002.png",
          "editor/pieces/16.sprite.xml", "editor/pieces/t8.sprite.xml", "editor/ice.sprite.xml",
          "editor/gfx/pieces/t0004.png", "editor/gfx/pieces/16384.png", "editor/lock.sprite.xml"}) {
        std::filesystem::path path = std::filesystem::path(root.path) / "data/themes" / file;
        std::filesystem::create_directories(path.parent_path());
        // One byte is enough, since the builders only return paths and nothing here loads the
        // files.
        tarn_test::writeBytes(path.string(), "x");
    }
    // Declared after root, so it is destroyed first, before the folder is removed.
    WorkingDirectory inRoot(root.path);

    struct Case {
        std::function<std::string(const std::string&)> build;
        const char* theme;
        const char* expected;
    };
    // Each helper binds a value, so that a two-argument builder fits Case::build; the inner lambda
    // copies the value because it outlives the call.
    auto piece = [](int value) {
        return [value](const std::string& theme) { return themePieceSpritePath(theme, value); };
    };
    auto pieceImage = [](int value) {
        return [value](const std::string& theme) { return themePieceImagePath(theme, value); };
    };
    auto target = [](int value) {
        return [value](const std::string& theme) { return themeTargetSpritePath(theme, value); };
    };
    auto targetImage = [](int value) {
        return [value](const std::string& theme) { return themeTargetImagePath(theme, value); };
    };
    // Piece 16 exists in "editor" and stays there, while 8 exists only in "flat" and falls back.
    // Image numbers are padded to four digits (2 gives 0002, 16384 stays whole); sprite numbers
    // are not.
    const Case cases[] = {
        {piece(8), "editor", "data/themes/flat/pieces/8.sprite.xml"},
        {piece(16), "editor", "data/themes/editor/pieces/16.sprite.xml"},
        {piece(32), "editor", "data/themes/flat/pieces/32.sprite.xml"},
        {piece(32), "flat", "data/themes/flat/pieces/32.sprite.xml"},
        {piece(-1), "missing", "data/themes/flat/pieces/-1.sprite.xml"},
        {pieceImage(2), "editor", "data/themes/flat/gfx/pieces/0002.png"},
        {pieceImage(2048), "editor", "data/themes/flat/gfx/pieces/2048.png"},
        {pieceImage(16384), "editor", "data/themes/editor/gfx/pieces/16384.png"},
        {target(8), "editor", "data/themes/editor/pieces/t8.sprite.xml"},
        {target(8), "flat", "data/themes/flat/pieces/t8.sprite.xml"},
        {targetImage(4), "flat", "data/themes/flat/gfx/pieces/t0004.png"},
        {targetImage(4), "editor", "data/themes/editor/gfx/pieces/t0004.png"},
        {targetImage(64), "editor", "data/themes/flat/gfx/pieces/t0064.png"},
        {themeCrateSpritePath, "editor", "data/themes/flat/crate.sprite.xml"},
        {themeBlockSpritePath, "editor", "data/themes/flat/block.sprite.xml"},
        {themeLockSpritePath, "editor", "data/themes/editor/lock.sprite.xml"},
        {themeIceSpritePath, "editor", "data/themes/editor/ice.sprite.xml"},
        {themeIceSpritePath, "flat", "data/themes/flat/ice.sprite.xml"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.build(c.theme), c.expected) << c.theme;
    }
}

} // namespace
