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

// The game's font and the level's HUD layout cut short: the first screens name the font, the level
// names the layout, and the level plays. Neither is told again when the screens are built anew. Each
// line is looked for among the lines that came up, not on the screen of the moment: a line comes and
// goes between two looks.
TEST_F(EndToEndTest, ADamagedFontAndLayoutAreToldOnceAndTheGameGoesOn) {
    TempFolder work;
    dataWithCopiesOf(work.path, {"fonts", "scenes"});
    const std::string font = "data/fonts/clearsans_medium.ttf";
    const std::string layout = "data/scenes/game/hud_saga.xml";
    cutShort(work.file(font), 20000);
    cutShort(work.file(layout), 300);
    const Lines toMenuAndBack = {"script toMain()", "wait 40",
                                 "print screen",    "script setEpisode(1)",
                                 "wait 30",         "script startNextUnplayedLevel()",
                                 "wait 40",         "print screen"};

    const DriverRun run = driveIn(work.path, home.path,
                                  join({toMainMenu,
                                        {"print notices"},
                                        addAnn,
                                        // The font's line gone, so that the layout's comes up at once.
                                        {"wait 600"},
                                        startFirstLevel,
                                        {"print screen", "print notices", "print state"},
                                        moves("LU"),
                                        {"print source moves"},
                                        toMenuAndBack,
                                        // Long enough for any line still waiting its turn to come up.
                                        {"wait 1200", "print notices", "print notice"},
                                        {"quit"}}));
    EXPECT_EQ(run.status, 0) << showLog(run);
    const Lines shown = distinct(run);
    std::string printed;
    for (const std::string& line : shown) {
        printed += line + "\n";
    }
    ASSERT_EQ(shown.size(), 9u) << "printed:\n" << printed << showLog(run);
    EXPECT_EQ(shown, (Lines{"notices=" + SaveNotice::wordsForUnreadable(font), "screen=GameScene",
                            "notices=" + SaveNotice::wordsForUnreadable(layout), "state=default", shown[4],
                            "screen=MainScene", "screen=GameScene", "notices=", "notice="}))
        << printed << showLog(run);
    EXPECT_NE(shown[4], "source moves=0") << showLog(run);
    EXPECT_GT(fs::file_size(font), 20000u) << "the repository's font, or the file its link names, is whole";
}

// The players' file cut short, with junk after it: the first screen asks for a name as on a first start,
// and says why, naming the copy of the file the damaged bytes were kept in (a copy kept at an earlier
// start holds other bytes, so this one is the next name). The line spends none of its time on the
// splash and the loading screen: it shows on the name question for all of its time, then goes. The
// game then goes on with a new file.
TEST_F(EndToEndTest, ADamagedPlayersFileIsToldOnTheFirstScreenNamingTheCopyKept) {
    const std::string whole = readBytes(lastMoveOfLevel1);
    const std::string damaged = whole.substr(0, whole.size() - 1) + "\x01junk";
    fs::create_directories(home.file("TallyTown"));
    writeBytes(home.file("TallyTown/users.xml"), damaged);
    writeBytes(home.file("TallyTown/users.xml.bad"), "an older damage");
    // Frames of 1/60 s on the name question, counted from the first (toMainMenu waits 60): half a
    // second before the line's time is up, then half a second after.
    const int almostShown = static_cast<int>((SaveNotice::kShownSeconds - 0.5f) * 60.0f) - 60;
    const DriverRun run =
        drive(home.path,
              join({toMainMenu,
                    {"print screen", "print state", "print notices", "wait " + std::to_string(almostShown),
                     "print state", "print notice", "wait 60", "print notice"},
                    addAnn,
                    {"quit"}}));
    const std::string told =
        "The players' file could not be read: it was kept as users.xml.bad.1 and a new one begins.";
    EXPECT_EQ(run.status, 0) << showLog(run);
    EXPECT_EQ(distinct(run), (Lines{"screen=MainScene", "state=new_user", "notices=" + told, "state=new_user",
                                    "notice=" + told, "notice="}))
        << showLog(run);
    EXPECT_EQ(readBytes(home.file("TallyTown/users.xml.bad.1")), damaged);
    EXPECT_EQ(readBytes(home.file("TallyTown/users.xml.bad")), "an older damage");
    tarn::User* selected = readProfiles().getSelectedUser();
    ASSERT_NE(selected, nullptr) << showLog(run);
    EXPECT_EQ(selected->name, "Ann");
}

// A file where the game's data folder should be: the first screen says that progress cannot be saved
// and why, before anything is played; the failure of the first save is that one, not told again. The
// file is left as it was.
TEST_F(EndToEndTest, ADataFolderThatIsAFileIsToldOnTheFirstScreen) {
    writeBytes(home.file("TallyTown"), "not a folder");
    const DriverRun run = drive(
        home.path,
        join({toMainMenu, {"print screen", "print notices"}, addAnn, {"wait 600", "print notices", "quit"}}));
    EXPECT_EQ(run.status, 0) << showLog(run);
    EXPECT_EQ(distinct(run), (Lines{"screen=MainScene",
                                    "notices=Progress cannot be saved: " + home.file("TallyTown") +
                                        " is a file, not a folder",
                                    "notices="}))
        << showLog(run);
    EXPECT_EQ(readBytes(home.file("TallyTown")), "not a folder");
}

} // namespace
