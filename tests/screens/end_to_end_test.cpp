// The whole game run headless on the shipped data by the scenario driver, as a player would go
// through it, one process per start of the game.

#include "EndToEnd.h"

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

using namespace tarn_test;

// A value of the shipped configuration below a dictionary, such as the second chance's offers.
long long configuredIn(std::initializer_list<const char*> path) {
    tarn::Value value = tarn::Value::fromPlistFile("data/config.plist");
    for (const char* key : path) {
        tarn::Value inner = value.get(key);
        value = inner;
    }
    return value.asLongLong();
}

long long firstLevelMovesLimit() {
    return tarn::Value::fromPlistFile("data/levels/001.plist").get("movesLimit").asLongLong();
}

std::string source(const std::string& name, long long value) {
    return "source " + name + "=" + std::to_string(value);
}

// The level buttons of the level selection, laid out in a row from its top left corner.
const Lines clickLevel1 = {"click 244 296", "wait 30"};
const Lines clickLevel2 = {"click 444 296", "wait 30"};
const Lines clickLevel3 = {"click 644 296", "wait 30"};

TEST_F(EndToEndTest, AFirstRunGoesThroughSplashAndLoadingToTheMenuWhichAsksForANameAndKeepsIt) {
    Lines steps = {"print screen"};
    // Frame by frame, so that the short loading screen is seen too.
    for (int frame = 0; frame < 240; ++frame) {
        steps.insert(steps.end(), {"wait 1", "print screen"});
    }
    // The loading runs on a thread of its own: on a slow machine it may not be over by then.
    steps = join({steps,
                  {"loaded", "wait 60", "print screen", "print state"},
                  addAnn,
                  {"print state", "print source @resources.gold", "quit"}});
    const std::string gold = std::to_string(configured("initialGold"));
    const DriverRun first = drive(home.path, steps);
    EXPECT_EQ(first.status, 0) << showLog(first);
    EXPECT_EQ(distinct(first), (Lines{"screen=SplashScene", "screen=LoadScene", "screen=MainScene",
                                      "state=new_user", "state=default", "source @resources.gold=" + gold}))
        << showLog(first);
    // The driver counts every such line, the optional files' too; only those may be missing.
    const Lines notHad = filesNotHad(first.log);
    ASSERT_FALSE(first.lines.empty());
    EXPECT_EQ(first.lines.back(), "missing=" + std::to_string(notHad.size()));
    EXPECT_EQ(missingDataFiles(notHad), Lines{});

    tarn::UserManager& profiles = readProfiles();
    ASSERT_EQ(profiles.getUsers().size(), 1u);
    tarn::User* ann = profiles.getSelectedUser();
    ASSERT_NE(ann, nullptr);
    EXPECT_EQ(ann->name, "Ann");
    struct Row {
        const char* key;
        const char* resource;
    };
    for (const Row& row :
         {Row{"initialGold", "gold"}, Row{"initialUndo", "undo"}, Row{"initialHammer", "hammer"}}) {
        SCOPED_TRACE(row.resource);
        EXPECT_EQ(ann->getResourceCounter(row.resource).getAmount(), configured(row.key));
    }

    // The next start knows Ann: no name is asked, and nothing is given twice.
    // The menu shows the player's lives on this start as on the first.
    const DriverRun second =
        drive(home.path, join({toMainMenu,
                               {"print screen", "print state", "print source @resources.gold",
                                "print source @lm.lives", "quit"}}));
    EXPECT_EQ(distinct(second), (Lines{"screen=MainScene", "state=default", "source @resources.gold=" + gold,
                                       "source @lm.lives=5"}))
        << showLog(second);
}

struct PauseCase {
    const char* game;
    // From the main menu with Ann to the game screen, ready to play.
    Lines start;
};

TEST_F(EndToEndTest, EscapeOpensAndClosesThePauseMenuOfAGameStartedFromTheMenu) {
    // The first level opens with its tutorial, which Escape closes first, then its goals, which Play
    // closes.
    const Lines closeTutorial = {"wait 40", "key ESCAPE", "wait 40", "script startGame()", "wait 40"};
    const PauseCase cases[] = {
        // Free play is offered by a button only once enough levels are won.
        {"free play", {"script playEndless(5)", "wait 40"}},
        {"the first level through the episode's card and the level selection",
         join({{"click 480 552", "wait 40", "click 1668 984"}, closeTutorial})},
        {"the first level through the menu's script functions",
         join({{"script setEpisode(1)", "wait 30", "script startNextUnplayedLevel()"}, closeTutorial})},
    };
    tarn_test::TempFolder data;
    std::vector<std::pair<std::string, Lines>> runs;
    for (const PauseCase& c : cases) {
        runs.push_back(
            {data.file(std::to_string(runs.size())),
             join({firstRunToMenu,
                   c.start,
                   {"print screen", "print state", "key ESCAPE", "wait 40", "print state", "key ESCAPE",
                    "wait 40", "print state", "key ESCAPE", "wait 40", "print state", "quit"}})});
    }
    const std::vector<DriverRun> ended = driveSideBySide(runs);
    for (size_t i = 0; i < ended.size(); ++i) {
        SCOPED_TRACE(cases[i].game);
        const DriverRun& run = ended[i];
        EXPECT_EQ(run.status, 0) << showLog(run);
        EXPECT_EQ(distinct(run),
                  (Lines{"screen=GameScene", "state=default", "state=menu", "state=default", "state=menu"}))
            << showLog(run);
    }
}

TEST_F(EndToEndTest, AFreePlayGameIsSavedOnQuitAndResumedAsItWasAtTheNextStart) {
    const Lines moves = {"key LEFT", "wait 20", "key UP",   "wait 20", "key RIGHT", "wait 20",
                         "key DOWN", "wait 20", "key LEFT", "wait 20", "key UP",    "wait 20"};
    const Lines board = {"print screen", "print state", "print source score", "print source moves"};
    const DriverRun first = drive(
        home.path, join({firstRunToMenu, {"script playEndless(4)", "wait 40"}, moves, board, {"quit"}}));
    EXPECT_EQ(first.status, 0) << showLog(first);
    const tarn::Value saved = readProfiles().getSelectedUser()->getValue("save");
    ASSERT_EQ(saved.getKind(), tarn::Value::DICT) << showLog(first);

    // Straight back into the game, without touching it.
    const DriverRun second = drive(home.path, join({toMainMenu, board, {"quit"}}));
    EXPECT_EQ(second.status, 0) << showLog(second);
    ASSERT_GE(first.lines.size(), 2u);
    EXPECT_EQ(distinct(second), distinct(first)) << showLog(second);
    EXPECT_EQ(distinct(second).at(0), "screen=GameScene");

    expectStoredAgainAsItWas(saved, readProfiles().getSelectedUser()->getValue("save"), second);
}

struct EpisodeChoice {
    const char* how;
    Lines open;
};

TEST_F(EndToEndTest, ChoosingAnEpisodeShowsItsLevelsWithOnlyTheFirstOnePlayable) {
    const EpisodeChoice choices[] = {
        {"the episode's card on the map", {"click 480 552", "wait 40"}},
        {"the menu's script function", {"script setEpisode(1)", "wait 40"}},
    };
    const std::string episodeName =
        tarn::Value::fromPlistFile("data/episodes.plist").get("episodes").at(0).get("name").toString();
    tarn_test::TempFolder data;
    std::vector<std::pair<std::string, Lines>> runs;
    for (const EpisodeChoice& choice : choices) {
        // The second level's button takes no click; the first one's starts the first level.
        runs.push_back({data.file(std::to_string(runs.size())),
                        join({firstRunToMenu,
                              choice.open,
                              {"print state", "print source selectedEpisodeName"},
                              clickLevel2,
                              {"print screen", "print state"},
                              clickLevel1,
                              {"print screen", "print source levelName", "quit"}})});
    }
    const std::vector<DriverRun> ended = driveSideBySide(runs);
    for (size_t i = 0; i < ended.size(); ++i) {
        SCOPED_TRACE(choices[i].how);
        const DriverRun& run = ended[i];
        EXPECT_EQ(run.status, 0) << showLog(run);
        EXPECT_EQ(distinct(run),
                  (Lines{"state=levels", "source selectedEpisodeName=" + episodeName, "screen=MainScene",
                         "state=levels", "screen=GameScene", "source levelName=1"}))
            << showLog(run);
    }
}

TEST_F(EndToEndTest, WinningTheFirstLevelPaysItsRewardKeepsTheResultAndMakesTheSecondLevelTheCurrentOne) {
    // Ann, a new player, comes back to level 1 one move before its win (a game the game stored). The
    // win pop-up's "Main menu" button runs toMain().
    keepProfile(home.path, lastMoveOfLevel1);
    const long long goldBefore = readProfiles().getSelectedUser()->getResourceCounter("gold").getAmount();
    ASSERT_EQ(goldBefore, configured("initialGold")) << "run make_stored_games.sh again";
    const DriverRun run = drive(
        home.path,
        join({winStoredFirstLevel,
              {"print state", "print source winReward", "print source movesReward", "print source reward",
               "print source @resources.gold", "script toMain()", "wait 40", "print screen", "print state"},
              clickLevel3,
              {"print screen"},
              clickLevel2,
              {"print screen", "print source levelName", "quit"}}));
    EXPECT_EQ(run.status, 0) << showLog(run);

    tarn::User* ann = readProfiles().getSelectedUser();
    ASSERT_NE(ann, nullptr);
    const tarn::Value& result = ann->getValue("levelResults").get("1");
    ASSERT_TRUE(result.notNil()) << showLog(run);
    // The moves made before the winning one: that move itself still earns its reward.
    const long long movesLeft = firstLevelMovesLimit() - result.asLongLong();
    EXPECT_GT(movesLeft, 0);
    const long long winReward = configuredIn({"rewards", "win"});
    const long long movesReward = movesLeft * configuredIn({"rewards", "move"});
    const long long gold = goldBefore + winReward + movesReward;
    EXPECT_EQ(
        distinct(run),
        (Lines{"state=win", source("winReward", winReward), source("movesReward", movesReward),
               source("reward", winReward + movesReward), source("@resources.gold", gold), "screen=MainScene",
               "state=levels", "screen=MainScene", "screen=GameScene", "source levelName=2"}))
        << showLog(run);
    EXPECT_EQ(ann->getResourceCounter("gold").getAmount(), gold);
    EXPECT_EQ(ann->getValue("levelResults").keys().size(), 1u);
}

struct SecondChanceCase {
    const char* player;
    // Played on the game screen before the level's moves run out.
    Lines before;
    long long gold;
    // The state, the moves left and the gold once the offer was taken.
    const char* state;
    long long movesLeft;
    long long goldAfter;
    // The moves made once one more is tried.
    long long movesMade;
};

// Ann's stored game of the ninth level, a puzzle without spawning: moving its pieces up and down merges
// two of them at the first move and none after, so its few moves run out. Ann, who has won the eight
// levels before it, left it one move before its limit, moving up and down alone; the next start goes
// back into it. The terms of the first second chance, and the gold she has for it.
class OutOfMovesTest : public EndToEndTest {
protected:
    void SetUp() override {
        EndToEndTest::SetUp();
        keepProfile(home.path, stored);
        tarn::User* ann = readProfiles().getSelectedUser();
        ASSERT_NE(ann, nullptr);
        const tarn::Value ninth = tarn::Value::fromPlistFile("data/levels/009.plist");
        limit = ninth.get("movesLimit").asLongLong();
        ASSERT_FALSE(ninth.get("spawn").asBool());
        const tarn::Value& saved = ann->getValue("save");
        ASSERT_EQ(saved.get("level_id").toString(), "9") << "run make_stored_games.sh again";
        ASSERT_EQ(saved.get("movesMade").asLongLong(), limit - 1) << "run make_stored_games.sh again";
        // The moves went up first, then down, and so on: the last one goes the other way than the one
        // before it.
        last = (limit - 1) % 2 == 0 ? "U" : "D";
        next = last == "U" ? "D" : "U";

        gold = ann->getResourceCounter("gold").getAmount();
        undos = ann->getResourceCounter("undo").getAmount();
        hammerPrice = configuredIn({"hammerPack", "price"});
        price = configuredIn({"secondChance", "1", "price"});
        extra = configuredIn({"secondChance", "1", "moves"});
        ASSERT_GE(gold, price) << "Ann can no longer pay for a second chance";
        ASSERT_LT(gold - 2 * hammerPrice, price) << "two hammer packs no longer leave too little gold";
    }

    const std::string stored = storedGame("level9_last_move.xml");
    long long limit = 0;
    // The direction of the last move left, and the other one.
    std::string last;
    std::string next;
    long long gold = 0;
    long long undos = 0;
    long long hammerPrice = 0;
    long long price = 0;
    long long extra = 0;
};

TEST_F(OutOfMovesTest, ASecondChanceIsBoughtWithGoldOrSendsThePlayerToTheGoldShop) {
    const SecondChanceCase cases[] = {
        {"with the gold it costs", {}, gold, "state=default", extra, gold - price, limit + 1},
        {"without enough gold, spent on hammers",
         {"script buyPowerup('hammer')", "wait 10", "script buyPowerup('hammer')", "wait 10"},
         gold - 2 * hammerPrice,
         "state=gold_shop",
         0,
         gold - 2 * hammerPrice,
         limit},
    };
    const Lines shown = {"print state", "print source movesLeft", "print source @resources.gold"};
    for (const SecondChanceCase& c : cases) {
        SCOPED_TRACE(c.player);
        tarn_test::TempFolder data;
        keepProfile(data.path, stored);
        // The loss pop-up's "Buy moves" runs secondChance().
        const DriverRun run = drive(data.path, join({toMainMenu,
                                                     {"print source levelName"},
                                                     c.before,
                                                     moves(last),
                                                     {"wait 20"},
                                                     shown,
                                                     {"script secondChance()", "wait 40"},
                                                     shown,
                                                     moves(next),
                                                     {"print source moves", "quit"}}));
        EXPECT_EQ(run.status, 0) << showLog(run);
        EXPECT_EQ(distinct(run),
                  (Lines{"source levelName=9", "state=lose_no_turns", source("movesLeft", 0),
                         source("@resources.gold", c.gold), c.state, source("movesLeft", c.movesLeft),
                         source("@resources.gold", c.goldAfter), source("moves", c.movesMade)}))
            << showLog(run);
    }
}

// "Out of moves" closed by Escape leaves no silent board: the next arrow brings the offer back. The HUD's
// Undo there gives the board back with no move left, as "Moves left" says, so the move undone is refused
// with the offer again; Return buys the moves, which show whole, and play goes on. Without the gold, an
// armed hammer is put down by Escape before the pause panel opens, and Return on the offer tries again
// rather than leading into "Not enough gold".
TEST_F(OutOfMovesTest, EscapeAndUndoLeaveTheOfferInSightAndABoughtPackShowsWhole) {
    ASSERT_GE(undos, 1);

    // The HUD's Undo and Hammer buttons, where they are drawn.
    const Lines undo = {"click 1296 880", "wait 40"};
    const Lines hammer = {"click 1656 880", "wait 40"};
    const Lines escape = {"key ESCAPE", "wait 40"};
    const Lines enter = {"key RETURN", "wait 40"};
    const Lines state = {"print state"};
    tarn_test::TempFolder poor;
    keepProfile(poor.path, stored);
    const std::vector<DriverRun> runs = driveSideBySide(
        {{home.path, join({toMainMenu,
                           moves(last),
                           state,
                           escape,
                           state,
                           moves(last),
                           state,
                           {"print source moves"},
                           escape,
                           undo,
                           state,
                           {"print source movesLeft", "print source @resources.undo"},
                           moves(last),
                           state,
                           {"print source moves"},
                           enter,
                           state,
                           {"print source movesLeft", "print source @resources.gold"},
                           moves(last),
                           {"print source moves", "print source movesLeft", "quit"}})},
         {poor.path,
          join({toMainMenu,
                {"script buyPowerup('hammer')", "wait 10", "script buyPowerup('hammer')", "wait 10"},
                hammer,
                {"print source hammerMode"},
                escape,
                state,
                {"print source hammerMode"},
                escape,
                state,
                escape,
                moves(last),
                state,
                enter,
                state,
                {"print source moves", "quit"}})}});
    for (const DriverRun& run : runs) {
        EXPECT_EQ(run.status, 0) << showLog(run);
    }
    EXPECT_EQ(distinct(runs[0]),
              (Lines{"state=lose_no_turns", "state=default", "state=lose_no_turns", source("moves", limit),
                     "state=default", source("movesLeft", 0), source("@resources.undo", undos - 1),
                     "state=lose_no_turns", source("moves", limit), "state=default",
                     source("movesLeft", extra), source("@resources.gold", gold - price),
                     source("moves", limit + 1), source("movesLeft", extra - 1)}))
        << showLog(runs[0]);
    EXPECT_EQ(distinct(runs[1]),
              (Lines{"source hammerMode=1", "state=default", "source hammerMode=0", "state=menu",
                     "state=lose_no_turns", "state=default", source("moves", 0)}))
        << showLog(runs[1]);
}

TEST_F(EndToEndTest, AFreePlayBoardWithNoMoveLeftEndsInTheLossPopupRefusesMovesAndIsNotStored) {
    // The shortest sequence found with the board's replay tool that fills the 3 x 3 board with no two
    // equal neighbours.
    const DriverRun run = drive(home.path, join({firstRunToMenu,
                                                 {"script playEndless(3)", "wait 40"},
                                                 moves("LRDRLUURLDU"),
                                                 {"wait 20"},
                                                 {"print state", "print source score", "print source moves"},
                                                 moves("L"),
                                                 {"print source moves", "print state", "quit"}}));
    EXPECT_EQ(run.status, 0) << showLog(run);
    EXPECT_EQ(distinct(run), (Lines{"state=lose", "source score=16", "source moves=11", "state=lose"}))
        << showLog(run);
    // A lost game is not resumed at the next start.
    EXPECT_TRUE(readProfiles().getSelectedUser()->getValue("save").isNil()) << showLog(run);
}

// The stored game without its clock and its count of moves, as text, which holds every entry.
std::string storedBoard(tarn::User* player) {
    tarn::Value saved = player->getValue("save");
    saved.erase("playTime");
    saved.erase("movesMade");
    return saved.toString();
}

TEST_F(EndToEndTest, AnUndoTakesTheLastMoveBackWithItsScoreAndSpendsOneUndo) {
    const Lines start = {"script playEndless(4)", "wait 40"};
    const Lines counters = {"print source score", "print source moves", "print source @resources.undo"};
    // Two players' folders, played at the same time: three moves in one, the same three and a fourth
    // taken back in the other.
    tarn_test::TempFolder other;
    const std::vector<DriverRun> ended =
        driveSideBySide({{home.path, join({firstRunToMenu, start, moves("LUR"), counters, {"quit"}})},
                         {other.path, join({firstRunToMenu,
                                            start,
                                            moves("LURD"),
                                            {"script useUndo()", "wait 20", "print state"},
                                            counters,
                                            {"quit"}})}});
    const DriverRun& played = ended.at(0);
    const DriverRun& undone = ended.at(1);
    EXPECT_EQ(played.status, 0) << showLog(played);
    const std::string before = storedBoard(readProfiles().getSelectedUser());
    EXPECT_EQ(undone.status, 0) << showLog(undone);
    const Lines shown = distinct(played);
    const long long undos = configured("initialUndo");
    EXPECT_EQ(shown, (Lines{shown.at(0), "source moves=3", source("@resources.undo", undos)}))
        << showLog(played);
    // The undone move still counts as made.
    EXPECT_EQ(distinct(undone),
              (Lines{"state=default", shown.at(0), "source moves=4", source("@resources.undo", undos - 1)}))
        << showLog(undone);
    std::filesystem::copy_file(other.file("TallyTown/users.xml"), home.file("TallyTown/users.xml"),
                               std::filesystem::copy_options::overwrite_existing);
    tarn::User* ann = readProfiles().getSelectedUser();
    EXPECT_EQ(storedBoard(ann), before);
    EXPECT_EQ(ann->getValue("save").get("movesMade").asLongLong(), 4);
}

TEST_F(EndToEndTest, WithNoUndoLeftTheUndoShopOpensAndSellsAPackForGold) {
    const long long undos = configured("initialUndo");
    Lines useAll;
    for (long long i = 0; i < undos; ++i) {
        useAll.insert(useAll.end(), {"script useUndo()", "wait 20"});
    }
    const Lines shown = {"print state", "print source @resources.undo", "print source @resources.gold"};
    // The shop's "Buy undos" button runs buyPowerup('undo').
    const DriverRun run = drive(home.path, join({firstRunToMenu,
                                                 {"script playEndless(4)", "wait 40"},
                                                 moves("LURD"),
                                                 useAll,
                                                 shown,
                                                 {"script useUndo()", "wait 40"},
                                                 shown,
                                                 {"script buyPowerup('undo')", "wait 40"},
                                                 shown,
                                                 {"quit"}}));
    EXPECT_EQ(run.status, 0) << showLog(run);
    const long long gold = configured("initialGold");
    const long long price = configuredIn({"undoPack", "price"});
    const long long pack = configuredIn({"undoPack", "count"});
    EXPECT_EQ(
        distinct(run),
        (Lines{"state=default", source("@resources.undo", 0), source("@resources.gold", gold),
               "state=undo_shop", source("@resources.undo", 0), source("@resources.gold", gold),
               "state=default", source("@resources.undo", pack), source("@resources.gold", gold - price)}))
        << showLog(run);
    tarn::User* ann = readProfiles().getSelectedUser();
    EXPECT_EQ(ann->getResourceCounter("undo").getAmount(), pack);
    EXPECT_EQ(ann->getResourceCounter("gold").getAmount(), gold - price);
}

// The pause menu's own button closes it: nothing laid over the pop-ups takes the press.
TEST_F(EndToEndTest, ThePauseMenuIsClosedByItsResumeButton) {
    const DriverRun run =
        drive(home.path, join({firstRunToMenu,
                               {"script playEndless(4)", "wait 40", "key ESCAPE", "wait 40", "print state",
                                "click 664 704", "wait 40", "print state", "quit"}}));
    EXPECT_EQ(distinct(run), (Lines{"state=menu", "state=default"})) << showLog(run);
}

// The first level opens on the tutorial overlay the configuration names for it ("tutorials"), and
// every file it needs is there.
TEST_F(EndToEndTest, TheFirstLevelShowsItsTutorialAndNoFileItNamesIsMissing) {
    const DriverRun run =
        drive(home.path, join({firstRunToMenu,
                               {"script setEpisode(1)", "wait 30", "script startNextUnplayedLevel()",
                                "wait 40", "print state", "quit"}}));
    EXPECT_EQ(distinct(run), Lines{"state=tutorial"}) << showLog(run);
    EXPECT_EQ(missingDataFiles(filesNotHad(run.log)), Lines{});
}

// A level whose yin-yang goal is open spares its yins and yangs from the hammer: a tap on one strikes
// nothing and keeps the hammer, and the hint under the board says why; leaving the mode clears it.
TEST_F(EndToEndTest, TheHammerSparesAYinOrYangTheGoalStillNeedsAndTheHintSaysWhy) {
    // The first shipped level with a yin-yang goal and a bare yin or yang among its pieces.
    int number = 0;
    unsigned side = 0;
    long long x = 0;
    long long y = 0;
    for (int n = 1; n <= 99 && number == 0; ++n) {
        char path[32];
        std::snprintf(path, sizeof path, "data/levels/%03d.plist", n);
        if (!std::filesystem::exists(path)) {
            break;
        }
        const tarn::Value level = tarn::Value::fromPlistFile(path);
        bool goal = false;
        const tarn::Value& objectives = level.get("objectives");
        for (size_t i = 0; i < objectives.size(); ++i) {
            goal = goal || objectives.at(i).get("type").toString() == "yinyang";
        }
        const tarn::Value& pieces = level.get("pieces");
        for (size_t i = 0; goal && number == 0 && i < pieces.size(); ++i) {
            const tarn::Value& piece = pieces.at(i);
            const long long value = piece.at(2).asLongLong();
            if ((value == -4 || value == -5) && piece.size() == 3) {
                number = n;
                side = static_cast<unsigned>(level.get("boardSize").asLongLong());
                x = piece.at(0).asLongLong();
                y = piece.at(1).asLongLong();
            }
        }
    }
    ASSERT_NE(number, 0) << "no shipped level has a yin-yang goal and a bare yin or yang";

    // Ann has won every level before it, so it is the next one the map opens; she has left no game to
    // go back to.
    keepProfile(home.path, lastMoveOfLevel1);
    tarn::UserManager& profiles = readProfiles();
    tarn::User* ann = profiles.getSelectedUser();
    ASSERT_NE(ann, nullptr);
    ann->removeValue("save");
    tarn::Value& results = ann->getOrCreate("levelResults", tarn::Value::DICT);
    for (int level = 1; level < number; ++level) {
        results.set(tarn::Value(10LL), std::to_string(level));
    }
    profiles.save();
    std::filesystem::copy_file(usersFile(), home.file("TallyTown/users.xml"),
                               std::filesystem::copy_options::overwrite_existing);

    const bool tutorial =
        tarn::Value::fromPlistFile("data/config.plist").get("tutorials").get(std::to_string(number)).notNil();
    // The board's place on the game screen, in design units.
    const double cell = 984.0 / side;
    const std::string tap = "click " + std::to_string(static_cast<int>(48 + (x + 0.5) * cell)) + " " +
                            std::to_string(static_cast<int>(48 + (y + 0.5) * cell));
    const long long hammers = ann->getResourceCounter("hammer").getAmount();
    ASSERT_GT(hammers, 0);
    // A tutorial card gives way to the goals, whose Play starts the game.
    const Lines play =
        tutorial ? Lines{"key ESCAPE", "wait 40", "script startGame()"} : Lines{"script startGame()"};
    const DriverRun run =
        drive(home.path,
              join({toMainMenu,
                    {"script setEpisode(1)", "wait 30", "script startNextUnplayedLevel()", "wait 40",
                     "print source levelName"},
                    play,
                    {"wait 40", "script useHammer()", "wait 40", "print source hammerHint", tap, "wait 20",
                     "print source hammerHint", "print source @resources.hammer", "script useHammer()",
                     "wait 40", "print source hammerHint", "print source @resources.hammer", "quit"}}));
    EXPECT_EQ(run.status, 0) << showLog(run);
    EXPECT_EQ(distinct(run), (Lines{"source levelName=" + std::to_string(number), "source hammerHint=aim",
                                    "source hammerHint=spared", source("@resources.hammer", hammers),
                                    "source hammerHint=", source("@resources.hammer", hammers)}))
        << showLog(run);
}

TEST(ScenarioDriver, AStepItDoesNotKnowEndsTheRunWithStatusTwoAfterThePrintsBeforeIt) {
    const char* const wrong[] = {"jump 3",  "key NOPE",         "click 10",    "drag 1 2 3",
                                 "wait -1", "print everything", "print source"};
    tarn_test::TempFolder data;
    std::vector<std::pair<std::string, Lines>> runs;
    for (const char* step : wrong) {
        runs.push_back({data.file(std::to_string(runs.size())), {"print screen", step, "print state"}});
    }
    const std::vector<DriverRun> ended = driveSideBySide(runs);
    for (size_t i = 0; i < ended.size(); ++i) {
        const char* step = wrong[i];
        const DriverRun& run = ended[i];
        SCOPED_TRACE(step);
        EXPECT_EQ(WEXITSTATUS(run.status), 2);
        ASSERT_EQ(run.lines.size(), 2u) << showLog(run);
        EXPECT_EQ(run.lines[0], "screen=SplashScene");
        EXPECT_NE(run.log.find(std::string("not a step: ") + step), std::string::npos) << showLog(run);
    }
}

} // namespace
