// The whole game run headless on the shipped data by the scenario driver, as a player would go
// through it, one process per start of the game.

#include "EndToEnd.h"

#include <sys/wait.h>

namespace {

using namespace tarn_test;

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
