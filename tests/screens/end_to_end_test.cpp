// The whole game run headless on the shipped data by the scenario driver, as a player would go
// through it, one process per start of the game.

#include "core/TempFolder.h"
#include "core/Value.h"
#include "services/ProfileFixture.h"
#include "services/User.h"
#include "services/UserManager.h"
#include "support/ProgramRun.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

// Standard output: the prints, then "missing=N".
using DriverRun = tarn_test::ProgramRun;

// Runs the driver once on the steps, with the players' data in dataHome.
DriverRun drive(const std::string& dataHome, const Lines& steps) {
    return tarn_test::runProgram("XDG_DATA_HOME='" + dataHome + "' " + SCENARIO_DRIVER_PROGRAM, steps);
}

std::string showLog(const DriverRun& run) { return "driver log:\n" + run.log; }

// The starting amount the shipped configuration gives a new player.
long long configured(const char* key) {
    return tarn::Value::fromPlistFile("data/config.plist").get(key).asLongLong();
}

// The lines the engine logged about files it could not have.
Lines filesNotHad(const std::string& log) {
    Lines lines;
    size_t start = 0;
    while (start < log.size()) {
        size_t end = log.find('\n', start);
        if (end == std::string::npos) {
            end = log.size();
        }
        const std::string line = log.substr(start, end - start);
        start = end + 1;
        if (line.find("File not found") != std::string::npos || line.find("Can't open or parse") != std::string::npos) {
            lines.push_back(line);
        }
    }
    return lines;
}

// Those of the lines not about the optional files that a first run, or a build without device or
// developer files, lacks by design.
Lines missingDataFiles(const Lines& notHad) {
    const char* const optional[] = {"device.txt", "devmode.txt", "users.xml"};
    Lines missing;
    for (const std::string& line : notHad) {
        bool expected = false;
        for (const char* name : optional) {
            expected = expected || line.find(name) != std::string::npos;
        }
        if (!expected) {
            missing.push_back(line);
        }
    }
    return missing;
}

Lines join(std::initializer_list<Lines> parts) {
    Lines all;
    for (const Lines& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// The prints of a run without the closing count, consecutive repeats folded into one.
Lines distinct(const DriverRun& run) {
    Lines folded;
    for (const std::string& line : run.lines) {
        if (line.rfind("missing=", 0) != 0 && (folded.empty() || folded.back() != line)) {
            folded.push_back(line);
        }
    }
    return folded;
}

// The splash plays for a few seconds and the loading follows: well before this the menu is there.
const Lines toMainMenu = {"wait 240"};
// The name typed into the menu's question and confirmed with its "Add" button.
const Lines addAnn = {"text Ann", "click 1212 744", "wait 40"};
// A first run that ends in the main menu with the player Ann.
const Lines firstRunToMenu = join({toMainMenu, addAnn});

class EndToEndTest : public tarn_test::ProfileTest {
protected:
    // The players' data folder of the driver runs.
    tarn_test::TempFolder home;

    // Reads the profile file the runs left, as the next start of the game would.
    tarn::UserManager& readProfiles() {
        std::filesystem::copy_file(home.file("TallyTown/users.xml"), usersFile(),
                                   std::filesystem::copy_options::overwrite_existing);
        return start();
    }
};

TEST_F(EndToEndTest, AFirstRunGoesThroughSplashAndLoadingToTheMenuWhichAsksForANameAndKeepsIt) {
    Lines steps = {"print screen"};
    // Frame by frame, so that the short loading screen is seen too.
    for (int frame = 0; frame < 240; ++frame) {
        steps.insert(steps.end(), {"wait 1", "print screen"});
    }
    steps = join({steps, {"print state"}, addAnn, {"print state", "print source @resources.gold", "quit"}});
    const std::string gold = std::to_string(configured("initialGold"));
    const DriverRun first = drive(home.path, steps);
    EXPECT_EQ(first.status, 0) << showLog(first);
    EXPECT_EQ(distinct(first), (Lines{"screen=SplashScene", "screen=LoadScene", "screen=MainScene", "state=new_user",
                                      "state=default", "source @resources.gold=" + gold}))
        << showLog(first);
    // The driver counts every such line, the optional files' too; only those may be missing.
    const Lines notHad = filesNotHad(first.log);
    ASSERT_FALSE(first.lines.empty());
    EXPECT_EQ(first.lines.back(), "missing=" + std::to_string(notHad.size()));
    EXPECT_EQ(missingDataFiles(notHad), Lines{});

    tarn::UserManager& profiles = readProfiles();
    ASSERT_EQ(profiles.users.size(), 1u);
    tarn::User* ann = profiles.getSelectedUser();
    ASSERT_NE(ann, nullptr);
    EXPECT_EQ(ann->name, "Ann");
    struct Row {
        const char* key;
        const char* resource;
    };
    for (const Row& row : {Row{"initialGold", "gold"}, Row{"initialUndo", "undo"}, Row{"initialHammer", "hammer"}}) {
        SCOPED_TRACE(row.resource);
        EXPECT_EQ(ann->getResourceCounter(row.resource).getAmount(), configured(row.key));
    }

    // The next start knows Ann: no name is asked, and nothing is given twice.
    const DriverRun second = drive(home.path, join({toMainMenu, {"print screen", "print state",
                                                                 "print source @resources.gold", "quit"}}));
    EXPECT_EQ(distinct(second), (Lines{"screen=MainScene", "state=default", "source @resources.gold=" + gold}))
        << showLog(second);
}

struct PauseCase {
    const char* game;
    // From the main menu with Ann to the game screen, ready to play.
    Lines start;
};

TEST_F(EndToEndTest, EscapeOpensAndClosesThePauseMenuOfAGameStartedFromTheMenu) {
    // The first level opens with its tutorial, which Escape closes first.
    const Lines closeTutorial = {"wait 40", "key ESCAPE", "wait 40"};
    const PauseCase cases[] = {
        // Free play is offered by a button only once enough levels are won.
        {"free play", {"script playEndless(5)", "wait 40"}},
        {"the first level through the episode's card and the level selection",
         join({{"click 480 552", "wait 40", "click 1668 984"}, closeTutorial})},
        {"the first level through the menu's script functions",
         join({{"script setEpisode(1)", "wait 30", "script startNextUnplayedLevel()"}, closeTutorial})},
    };
    for (const PauseCase& c : cases) {
        SCOPED_TRACE(c.game);
        tarn_test::TempFolder data;
        const DriverRun run = drive(data.path, join({firstRunToMenu, c.start,
                                                     {"print screen", "print state", "key ESCAPE", "wait 40",
                                                      "print state", "key ESCAPE", "wait 40", "print state",
                                                      "key ESCAPE", "wait 40", "print state", "quit"}}));
        EXPECT_EQ(run.status, 0) << showLog(run);
        EXPECT_EQ(distinct(run), (Lines{"screen=GameScene", "state=default", "state=menu", "state=default",
                                        "state=menu"}))
            << showLog(run);
    }
}

TEST_F(EndToEndTest, AFreePlayGameIsSavedOnQuitAndResumedAsItWasAtTheNextStart) {
    const Lines moves = {"key LEFT", "wait 20", "key UP", "wait 20", "key RIGHT", "wait 20",
                         "key DOWN", "wait 20", "key LEFT", "wait 20", "key UP", "wait 20"};
    const Lines board = {"print screen", "print state", "print source score", "print source moves"};
    const DriverRun first = drive(home.path, join({firstRunToMenu, {"script playEndless(4)", "wait 40"}, moves,
                                                   board, {"quit"}}));
    EXPECT_EQ(first.status, 0) << showLog(first);
    const tarn::Value saved = readProfiles().getSelectedUser()->getValue("save");
    ASSERT_EQ(saved.getKind(), tarn::Value::DICT) << showLog(first);

    // Straight back into the game, without touching it.
    const DriverRun second = drive(home.path, join({toMainMenu, board, {"quit"}}));
    EXPECT_EQ(second.status, 0) << showLog(second);
    ASSERT_GE(first.lines.size(), 2u);
    EXPECT_EQ(distinct(second), distinct(first)) << showLog(second);
    EXPECT_EQ(distinct(second).at(0), "screen=GameScene");

    // The board stored again at the second quit is the one stored at the first: pieces, made pieces,
    // targets, score, moves. Only the time played has grown.
    tarn::Value resumed = readProfiles().getSelectedUser()->getValue("save");
    ASSERT_EQ(resumed.getKind(), tarn::Value::DICT) << showLog(second);
    EXPECT_GT(resumed.get("playTime").asDouble(), saved.get("playTime").asDouble());
    tarn::Value before = saved;
    before.erase("playTime");
    resumed.erase("playTime");
    // Values compare only as scalars; their text holds every entry.
    EXPECT_EQ(resumed.toString(), before.toString());
}

// The first level names a tutorial overlay in the configuration ("tutorials") that the data does not
// hold yet: the screen enters its "tutorial" state with nothing shown, the board paused, and only
// Escape lets the player start. Enable once the overlays are in data/scenes/game/tutorials/.
TEST_F(EndToEndTest, TheFirstLevelShowsItsTutorialAndNoFileItNamesIsMissing) {
    const DriverRun run = drive(home.path, join({firstRunToMenu, {"script setEpisode(1)", "wait 30",
                                                                  "script startNextUnplayedLevel()", "wait 40",
                                                                  "print state", "quit"}}));
    EXPECT_EQ(distinct(run), Lines{"state=tutorial"}) << showLog(run);
    EXPECT_EQ(missingDataFiles(filesNotHad(run.log)), Lines{});
}

TEST(ScenarioDriver, AStepItDoesNotKnowEndsTheRunWithStatusTwoAfterThePrintsBeforeIt) {
    const char* const wrong[] = {"jump 3", "key NOPE", "click 10", "drag 1 2 3", "wait -1", "print everything",
                                 "print source"};
    for (const char* step : wrong) {
        SCOPED_TRACE(step);
        tarn_test::TempFolder data;
        const DriverRun run = drive(data.path, {"print screen", step, "print state"});
        EXPECT_EQ(WEXITSTATUS(run.status), 2);
        ASSERT_EQ(run.lines.size(), 2u) << showLog(run);
        EXPECT_EQ(run.lines[0], "screen=SplashScene");
        EXPECT_NE(run.log.find(std::string("not a step: ") + step), std::string::npos) << showLog(run);
    }
}

} // namespace
