// Data files that are there but damaged: the game goes on and tells the player once what it could
// not read.
#include "EndToEnd.h"

#include "core/TempFolder.h"
#include "screens/SaveNotice.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

using namespace tarn_test;
namespace fs = std::filesystem;

// Cuts the file short in place; a link there is replaced by the cut copy, never written through.
void cutShort(const std::string& path, size_t kept) {
    const std::string bytes = readBytes(path);
    ASSERT_GT(bytes.size(), kept) << path;
    fs::remove(path);
    writeBytes(path, bytes.substr(0, kept));
}

// The game's font and the level's HUD layout cut short: the first screen names the font, the level
// names the layout, and the level plays. Neither is told again when the screens are built anew.
TEST_F(EndToEndTest, ADamagedFontAndLayoutAreToldOnceAndTheGameGoesOn) {
    TempFolder work;
    dataWithCopiesOf(work.path, {"fonts", "scenes"});
    const std::string font = "data/fonts/clearsans_medium.ttf";
    const std::string layout = "data/scenes/game/hud_saga.xml";
    cutShort(work.file(font), 20000);
    cutShort(work.file(layout), 300);
    const Lines showNotice = {"print notice"};
    // Long enough for any line to have gone.
    const Lines noticeGone = {"wait 600", "print notice"};
    const Lines toMenuAndBack = {"script toMain()", "wait 40",
                                 "print screen",    "script setEpisode(1)",
                                 "wait 30",         "script startNextUnplayedLevel()",
                                 "wait 40",         "print screen"};

    const DriverRun run = driveIn(work.path, home.path,
                                  join({toMainMenu,
                                        showNotice,
                                        addAnn,
                                        noticeGone,
                                        startFirstLevel,
                                        {"print screen", "print notice", "print state"},
                                        moves("LU"),
                                        {"print source moves"},
                                        noticeGone,
                                        toMenuAndBack,
                                        showNotice,
                                        {"quit"}}));
    EXPECT_EQ(run.status, 0) << showLog(run);
    const Lines shown = distinct(run);
    ASSERT_EQ(shown.size(), 10u) << showLog(run);
    EXPECT_EQ(shown, (Lines{"notice=" + SaveNotice::wordsForUnreadable(font), "notice=", "screen=GameScene",
                            "notice=" + SaveNotice::wordsForUnreadable(layout), "state=default", shown[5],
                            "notice=", "screen=MainScene", "screen=GameScene", "notice="}))
        << showLog(run);
    EXPECT_NE(shown[5], "source moves=0") << showLog(run);
    EXPECT_GT(fs::file_size(font), 20000u) << "the repository's font, or the file its link names, is whole";
}

} // namespace
