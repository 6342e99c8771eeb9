// What a player meets on the way through the shipped game, run headless by the scenario driver: a
// level file that cannot be read, the questions before a started game is thrown away, the keys on the
// pop-ups and the main menu's way out.

#include "EndToEnd.h"
#include "board/LevelFixtures.h"
#include "core/ByteBuffer.h"

#include <filesystem>
#include <string>

namespace {

using namespace tarn_test;
namespace fs = std::filesystem;

class PlayerPathsTest : public EndToEndTest {
protected:
    // Ann, made by a first run, with the first levels won: the next one to play is won + 1. The
    // profile the game stored at the end of that run is a fixture, so that each test does not start
    // the game once more only to make it.
    void annWithWins(int won) {
        keepProfile(home.path, storedGame("ann_first_run.xml"));
        tarn::UserManager& profiles = readProfiles();
        tarn::Value& results = profiles.getSelectedUser()->getOrCreate("levelResults", tarn::Value::DICT);
        for (int level = 1; level <= won; ++level) {
            results.set(tarn::Value(10LL), std::to_string(level));
        }
        profiles.save();
        fs::copy_file(usersFile(), home.file("TallyTown/users.xml"), fs::copy_options::overwrite_existing);
    }

    // Ann's stored values, as the next start reads them.
    tarn::User& storedAnn() { return *readProfiles().getSelectedUser(); }

    // A data folder of the test's own in work, whose level 4 is the shipped one with one entry
    // changed (the shipped levels stay as they are).
    void levelsOfItsOwn(const TempFolder& work) {
        dataWithLevelsOfItsOwn(work.path);
        shippedLevel4 = readBytes(work.file(level4));
    }
    void changeLevel4(const TempFolder& work, const char* key, const tarn::Value& value) {
        tarn::Value level =
            tarn::Value::fromPlistText(tarn::ByteBuffer(shippedLevel4.data(), shippedLevel4.size()));
        level.set(value, key);
        writeBytes(work.file(level4), plistDocument(level.toPlist()));
    }
    const std::string level4 = "data/levels/004.plist";
    std::string shippedLevel4;

    // The next level to play, from the map.
    const Lines nextLevel = {"script setEpisode(1)", "wait 30", "script startNextUnplayedLevel()", "wait 40"};

    // Ann, with the first three levels won, in a game of level 4 as the game stores it at quit, after
    // the tutorial, the goals and a move: a fixture the game itself stored from the shipped level, so
    // that each test does not start the game once more only to make it. Its text.
    std::string keepGameOfLevel4() {
        keepProfile(home.path, storedGame("level4_one_move.xml"));
        EXPECT_EQ(storedAnn().getValue("save").get("level_id").toString(), "4");
        EXPECT_EQ(storedAnn().getValue("levelResults").keys().size(), 3u);
        return storedAnn().getValue("save").toString();
    }
};

// A level file cut short is refused with a word to the player, who stays on the level selection: no
// game, no result, no reward, and the level after it stays locked.
TEST_F(PlayerPathsTest, ALevelFileCutShortIsRefusedWithAWordAndWinsNothing) {
    annWithWins(3);
    const long long gold = storedAnn().getResourceCounter("gold").getAmount();
    TempFolder work;
    dataWithLevelsOfItsOwn(work.path);
    const std::string level = work.file("data/levels/004.plist");
    writeBytes(level, readBytes(level).substr(0, 200));

    const DriverRun run =
        driveIn(work.path, home.path,
                join({toMainMenu,
                      nextLevel,
                      {"print screen", "print state", "print source refusedLevel", "key RETURN", "wait 40",
                       "print state", "script startNextUnplayedLevel()", "wait 40", "print screen",
                       "print state", "quit"}}));
    EXPECT_EQ(run.status, 0) << showLog(run);
    EXPECT_EQ(distinct(run), (Lines{"screen=MainScene", "state=bad_level", "source refusedLevel=4",
                                    "state=levels", "screen=MainScene", "state=bad_level"}))
        << showLog(run);
    EXPECT_NE(run.log.find("data/levels/004.plist: the file cannot be read as a level"), std::string::npos)
        << showLog(run);

    tarn::User& ann = storedAnn();
    const tarn::Value& results = ann.getValue("levelResults");
    EXPECT_TRUE(results.get("4").isNil()) << results.toString();
    EXPECT_EQ(results.keys().size(), 3u) << results.toString();
    EXPECT_EQ(ann.getResourceCounter("gold").getAmount(), gold);
}

// A level that a game would end before its first move (won at once without a goal, lost at once
// without a move) is refused as a damaged one is, and so is a level file cut short since, from the map
// and when a game stored on it would be resumed at the start: no game, no result, no reward, and the stored
// game is kept for when the level is whole again.
TEST_F(PlayerPathsTest, ALevelAGameWouldEndAtOnceIsRefusedFromTheMapAndFromAGameStoredOnIt) {
    TempFolder work;
    levelsOfItsOwn(work);
    const std::string stored = keepGameOfLevel4();
    ASSERT_FALSE(HasFailure());
    const long long gold = storedAnn().getResourceCounter("gold").getAmount();

    struct Case {
        // The entry changed; none: the file cut short instead.
        const char* key;
        tarn::Value value;
        std::string reason;
    };
    const Case cases[] = {
        {"objectives", tarn::Value(tarn::Value::ARRAY), "it has no goal: no objective and no target cell"},
        {"movesLimit", tarn::Value(0), "its move limit is 0, which allows no move"},
        {"movesLimit", tarn::Value(-5), "its move limit is -5, which allows no move"},
        {nullptr, tarn::Value(), "its file cannot be read as a level"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key ? std::string(c.key) + " " + c.value.toString() : "cut short");
        if (c.key) {
            changeLevel4(work, c.key, c.value);
        } else {
            writeBytes(work.file(level4), shippedLevel4.substr(0, 200));
        }
        const std::string goldLine = "source @resources.gold=" + std::to_string(gold);
        const DriverRun run =
            driveIn(work.path, home.path,
                    join({toMainMenu,
                          {"print screen", "print state", "print source @resources.gold"},
                          nextLevel,
                          {"print screen", "print state", "print source refusedLevel", "key RETURN",
                           "wait 40", "print state", "print source @resources.gold", "quit"}}));
        EXPECT_EQ(run.status, 0) << showLog(run);
        EXPECT_EQ(distinct(run),
                  (Lines{"screen=MainScene", "state=default", goldLine, "screen=MainScene", "state=bad_level",
                         "source refusedLevel=4", "state=levels", goldLine}))
            << showLog(run);
        EXPECT_NE(run.log.find("LoadScene: the saved game on level 4 is not resumed: " + c.reason),
                  std::string::npos)
            << showLog(run);
        EXPECT_NE(run.log.find("MainScene: level 4 (data/levels/004.plist) cannot be played: " + c.reason),
                  std::string::npos)
            << showLog(run);

        tarn::User& ann = storedAnn();
        EXPECT_TRUE(ann.getValue("levelResults").get("4").isNil()) << ann.getValue("levelResults").toString();
        EXPECT_EQ(ann.getResourceCounter("gold").getAmount(), gold);
        EXPECT_EQ(ann.getValue("save").toString(), stored);
    }
}

// The first start after the level of a stored game became unplayable says on its first screen why
// the game did not open; the next start says nothing more. Once the level is whole again the game
// resumes, and a later break of the level is told again.
TEST_F(PlayerPathsTest, AGameKeptOnALevelThatCannotBePlayedIsToldOnceNotAtEveryStart) {
    TempFolder work;
    levelsOfItsOwn(work);
    const std::string stored = keepGameOfLevel4();
    ASSERT_FALSE(HasFailure());
    const std::string told =
        "notices=Your game on level 4 is kept but not resumed: its move limit is 0, which allows no move";
    const Lines start = join({toMainMenu, {"print screen", "print notices", "quit"}});

    changeLevel4(work, "movesLimit", tarn::Value(0));
    for (const char* when : {"first start", "next start"}) {
        SCOPED_TRACE(when);
        const DriverRun run = driveIn(work.path, home.path, start);
        EXPECT_EQ(run.status, 0) << showLog(run);
        const std::string notices = std::string(when) == "first start" ? told : "notices=";
        EXPECT_EQ(distinct(run), (Lines{"screen=MainScene", notices})) << showLog(run);
        EXPECT_EQ(storedAnn().getValue("save").toString(), stored);
    }

    writeBytes(work.file(level4), shippedLevel4);
    const DriverRun whole = driveIn(work.path, home.path, start);
    EXPECT_EQ(whole.status, 0) << showLog(whole);
    EXPECT_EQ(distinct(whole), (Lines{"screen=GameScene", "notices="})) << showLog(whole);

    changeLevel4(work, "movesLimit", tarn::Value(0));
    const DriverRun again = driveIn(work.path, home.path, start);
    EXPECT_EQ(again.status, 0) << showLog(again);
    EXPECT_EQ(distinct(again), (Lines{"screen=MainScene", told})) << showLog(again);
}

// A board size written as text in a level file is read as its number, with a line that names the file
// and the key: the game plays the level on a board of that side.
TEST_F(PlayerPathsTest, ABoardSizeWrittenAsTextIsPlayedAsItsNumberWithALineNamingIt) {
    annWithWins(3);
    TempFolder work;
    levelsOfItsOwn(work);
    ASSERT_NE(shippedLevel4.find("<key>boardSize</key>\n  <integer>4</integer>"), std::string::npos);
    changeLevel4(work, "boardSize", tarn::Value("5"));
    const DriverRun run = driveIn(
        work.path, home.path,
        join({toMainMenu,
              nextLevel,
              {"key RETURN", "wait 40", "key RETURN", "wait 40", "print screen", "print state", "quit"}}));
    EXPECT_EQ(run.status, 0) << showLog(run);
    EXPECT_EQ(distinct(run), (Lines{"screen=GameScene", "state=default"})) << showLog(run);
    EXPECT_NE(run.log.find("Level data/levels/004.plist: \"boardSize\" is STRING '5', read as 5"),
              std::string::npos)
        << showLog(run);
    // The game stored at quit is the one played: on a board of five cells a side.
    EXPECT_EQ(storedAnn().getValue("save").get("w").asLongLong(), 5)
        << storedAnn().getValue("save").toString();
}

// The pause menu's Restart asks once a move is made, as the HUD's does: Return on the question stays
// (the game and its moves kept), its Restart starts again. The level's pop-ups take their keys on the
// way: Return closes the tutorial card and starts play from the goals card. The HUD and the pause menu
// name the level.
TEST_F(PlayerPathsTest, ThePauseMenusRestartAsksOnceAMoveIsMadeAndThePopupsTakeTheirKeys) {
    annWithWins(7);
    const Lines showGame = {"print state", "print source moves"};
    const DriverRun run = driveIn(
        fs::current_path().string(), home.path,
        join({toMainMenu,
              nextLevel,
              {"print source levelName", "print state", "key RETURN", "wait 40", "print state", "key RETURN",
               "wait 40", "print state", "print text levelName"},
              moves("LURD"),
              // Escape, then the pause menu's Restart where it is drawn.
              {"key ESCAPE", "wait 40", "print state", "print text level", "click 960 704", "wait 40"},
              showGame,
              {"key RETURN", "wait 40"},
              showGame,
              // Again, and this time the question's Restart.
              {"key ESCAPE", "wait 40", "click 960 704", "wait 40", "click 1182 704", "wait 40"},
              showGame,
              {"quit"}}));
    EXPECT_EQ(run.status, 0) << showLog(run);
    const Lines shown = distinct(run);
    ASSERT_EQ(shown.size(), 13u) << showLog(run);
    const std::string moved = shown[8];
    EXPECT_NE(moved, "source moves=0") << showLog(run);
    EXPECT_EQ(shown, (Lines{"source levelName=8", "state=tutorial", "state=prestart", "state=default",
                            "text levelName=Level 8", "state=menu", "text level=Level 8", "state=restart",
                            moved, "state=default", moved, "state=default", "source moves=0"}))
        << showLog(run);
}

// The menu's keys where a player reaches for them: Return on the level selection presses "Play next
// level", which, every level won, says so; Return closes that pop-up. Escape on the name question from
// "Add player" is its Cancel, and the question opened again is empty.
TEST_F(PlayerPathsTest, ReturnPlaysOnFromTheLevelsAndClosesEveryLevelWonAndEscapeCancelsTheNameQuestion) {
    annWithWins(20);
    const Lines addPlayer = {"click 1608 880", "wait 40"};
    const DriverRun run = drive(
        home.path, join({toMainMenu,
                         {"script setEpisode(1)", "wait 40", "print state", "key RETURN", "wait 40",
                          "print state", "key RETURN", "wait 40", "print state", "key ESCAPE", "wait 40"},
                         addPlayer,
                         {"print state", "text Bo", "key ESCAPE", "wait 40", "print state"},
                         addPlayer,
                         {"print state", "print source new_user_name", "text Cy", "key RETURN", "wait 40",
                          "print state", "print source @users.selected_user_name", "quit"}}));
    EXPECT_EQ(run.status, 0) << showLog(run);
    EXPECT_EQ(distinct(run), (Lines{"state=levels", "state=all_complete", "state=levels", "state=new_user",
                                    "state=default", "state=new_user", "source new_user_name=",
                                    "state=default", "source @users.selected_user_name=Cy"}))
        << showLog(run);
}

// The main menu's Quit button opens the question Escape opens; Return on it stays, as its Stay does.
TEST_F(PlayerPathsTest, TheMainMenusQuitButtonAsksAsEscapeDoes) {
    const DriverRun run =
        drive(home.path, join({firstRunToMenu,
                               {"print state", "click 1764 108", "wait 40", "print state", "key RETURN",
                                "wait 40", "print state", "click 1764 108", "wait 40", "print state",
                                "key ESCAPE", "wait 40", "print state", "quit"}}));
    EXPECT_EQ(run.status, 0) << showLog(run);
    EXPECT_EQ(distinct(run),
              (Lines{"state=default", "state=quit", "state=default", "state=quit", "state=default"}))
        << showLog(run);
}

} // namespace
