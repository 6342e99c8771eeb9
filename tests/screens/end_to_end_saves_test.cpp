// What the game keeps between starts, run headless on the shipped data by the scenario driver: a
// level game left by quitting, the players made, chosen and deleted on the main menu, and a level
// changed in the developer's editor.

#include "EndToEnd.h"

#include "support/FileReplacements.h"
#include "support/OlderSnapshots.h"

#include "board/Board.h"
#include "services/User.h"

#include <csignal>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <utility>
#include <vector>

namespace {

using namespace tarn_test;
namespace fs = std::filesystem;

// Developer mode is switched on by a file in the players' folder.
void makeDeveloper(const TempFolder& home) {
    fs::create_directories(home.file("TallyTown"));
    writeBytes(home.file("TallyTown/devmode.txt"), "1\n");
}

TEST_F(EndToEndTest, ALevelGameIsSavedOnQuitAndResumedAsItWasAtTheNextStart) {
    const Lines moves = {"key LEFT", "wait 20",  "key UP",  "wait 20",  "key RIGHT",
                         "wait 20",  "key DOWN", "wait 20", "key LEFT", "wait 20"};
    const Lines board = {"print screen",
                         "print state",
                         "print source levelName",
                         "print source score",
                         "print source moves",
                         "print source movesLeft",
                         "print source obj_value_16"};
    const DriverRun first = drive(home.path, join({firstRunToMenu, startFirstLevel, moves, board, {"quit"}}));
    EXPECT_EQ(first.status, 0) << showLog(first);
    const tarn::Value saved = readProfiles().getSelectedUser()->getValue("save");
    ASSERT_EQ(saved.getKind(), tarn::Value::DICT) << showLog(first);
    // Five moves were made: the game is under way when it is left.
    const long long limit =
        tarn::Value::fromPlistFile("data/levels/001.plist").get("movesLimit").asLongLong();
    const Lines played = distinct(first);
    ASSERT_EQ(played.size(), 7u) << showLog(first);
    EXPECT_EQ(played[0], "screen=GameScene");
    EXPECT_EQ(played[1], "state=default");
    EXPECT_EQ(played[2], "source levelName=1");
    EXPECT_EQ(played[4], "source moves=5");
    EXPECT_EQ(played[5], "source movesLeft=" + std::to_string(limit - 5));

    // The next start goes straight back into the level, without a tutorial or a pre-start pop-up.
    const DriverRun second = drive(home.path, join({toMainMenu, board, {"quit"}}));
    EXPECT_EQ(second.status, 0) << showLog(second);
    EXPECT_EQ(distinct(second), played) << showLog(second);

    expectStoredAgainAsItWas(saved, readProfiles().getSelectedUser()->getValue("save"), second);
}

// A game ended without a word (SIGKILL, as a lost display or a crash would end it) resumes at the next
// start as it was after its last move: the running game reaches the file whenever a move settles.
TEST_F(EndToEndTest, ALevelGameKilledWithoutWarningResumesAfterItsLastMove) {
    const Lines moves = {"key LEFT", "wait 20", "key UP", "wait 20", "key RIGHT", "wait 20"};
    const Lines board = {"print screen", "print source levelName", "print source score",
                         "print source moves"};
    const DriverRun first = drive(home.path, join({firstRunToMenu, startFirstLevel, moves, board, {"kill"}}));
    const bool killed = (WIFSIGNALED(first.status) && WTERMSIG(first.status) == SIGKILL) ||
                        (WIFEXITED(first.status) && WEXITSTATUS(first.status) == 128 + SIGKILL);
    EXPECT_TRUE(killed) << first.status << "\n" << showLog(first);
    const Lines played = distinct(first);
    ASSERT_EQ(played.size(), 4u) << showLog(first);
    EXPECT_EQ(played[3], "source moves=3");

    const DriverRun second = drive(home.path, join({toMainMenu, board, {"quit"}}));
    EXPECT_EQ(second.status, 0) << showLog(second);
    EXPECT_EQ(distinct(second), played) << showLog(second);
}

// Quitting on a level writes the profile once, with the game as it stood at the very end: the quit
// hook stores the game when the player quits and again after the last frame, and the end of the run
// alone writes the file (the last frame once handed the first store to the writer too, and the end
// then wrote the second, a frame later, over it). A move under way when the player quits is kept.
TEST_F(EndToEndTest, QuittingOnALevelWritesTheProfileOnceWithTheGameAsItEnded) {
    struct Case {
        const char* what;
        Lines beforeQuitting;
        const char* moves;
    };
    const Case cases[] = {
        {"the resumed game untouched", {}, "source moves=13"},
        {"a move under way", {"key UP"}, "source moves=14"},
    };
    std::vector<std::unique_ptr<TempFolder>> folders;
    std::vector<std::unique_ptr<FileReplacements>> writes;
    std::vector<std::pair<std::string, Lines>> quitting;
    std::vector<std::pair<std::string, Lines>> nextStarts;
    for (const Case& c : cases) {
        folders.push_back(std::make_unique<TempFolder>());
        keepProfile(folders.back()->path, lastMoveOfLevel1);
        writes.push_back(std::make_unique<FileReplacements>(folders.back()->file("TallyTown")));
        ASSERT_TRUE(writes.back()->watching());
        quitting.emplace_back(folders.back()->path,
                              join({toMainMenu, {"print screen"}, c.beforeQuitting, {"quit"}}));
        nextStarts.emplace_back(folders.back()->path, join({toMainMenu, {"print source moves", "quit"}}));
    }
    const std::vector<DriverRun> quit = driveSideBySide(quitting);
    for (size_t i = 0; i < quit.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        EXPECT_EQ(quit[i].status, 0) << showLog(quit[i]);
        EXPECT_EQ(distinct(quit[i]), Lines{"screen=GameScene"}) << showLog(quit[i]);
        EXPECT_EQ(writes[i]->count("users.xml"), 1) << showLog(quit[i]);
    }
    const std::vector<DriverRun> next = driveSideBySide(nextStarts);
    for (size_t i = 0; i < next.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        EXPECT_EQ(distinct(next[i]), Lines{cases[i].moves}) << showLog(next[i]);
    }
}

// The game of the stored level-1 profile as a game saved before the undo history had a bound would
// be: 2,000 snapshots, its own at the end.
tarn::Value withThousandsOfSnapshots(const tarn::Value& game) {
    constexpr size_t kOld = 2000;
    const tarn::Value& own = game.get("history");
    tarn::Value past(tarn::Value::ARRAY);
    while (past.size() + own.size() < kOld) {
        past.push(olderSnapshotForm(own.at(past.size() % own.size())));
    }
    for (size_t i = 0; i < own.size(); ++i) {
        past.push(olderSnapshotForm(own.at(i)));
    }
    tarn::Value old = game;
    old.set(past, "history");
    old.set(olderSnapshotForm(game.get("state")), "state");
    return old;
}

// The last snapshots of a saved game's history, as many as a board keeps, each in the form this build
// writes (a game resumed and stored again has its pieces as text, one only cut keeps the older form).
Lines latestSnapshots(const tarn::Value& game) {
    const tarn::Value& past = game.get("history");
    Lines texts;
    for (size_t i = past.size() > Board::kHistoryLimit ? past.size() - Board::kHistoryLimit : 0;
         i < past.size(); ++i) {
        texts.push_back(BoardSnapshot::loadFromValue(past.at(i)).saveToValue().toString());
    }
    return texts;
}

// Profiles written before the undo history had a bound, whose saved games carry thousands of moves:
// the game resumes Ann's with the latest moves, and every player's saved game is cut to them when the
// profiles are read, so that no later write carries the rest. The cut reaches the file once, with the
// saves that the choice of the player asks for at every start (skipped when the file holds the
// document already); the next start, which has nothing to cut, writes nothing.
TEST_F(EndToEndTest, SavedGamesOfThousandsOfMovesAreResumedAndKeptWithTheLatestOnly) {
    tarn::Value old;
    auto writeProfile = [this, &old](const std::string& dataHome, bool annResumes) {
        keepProfile(folder.path, lastMoveOfLevel1);
        std::filesystem::rename(folder.file("TallyTown/users.xml"), usersFile());
        tarn::UserManager& players = start();
        tarn::User* ann = players.getSelectedUser();
        old = withThousandsOfSnapshots(ann->getValue("save"));
        if (annResumes) {
            ann->setValue(old, "save");
        } else {
            ann->removeValue("save");
        }
        players.addUser("Bob");
        players.getSelectedUser()->setValue(old, "save");
        players.selectUser(ann);
        players.save();
        keepProfile(dataHome, usersFile());
    };
    auto storedGames = [](const std::string& profile) {
        const tarn::Value users = tarn::Value::fromPlistFile(profile).get("users");
        return std::make_pair(users.at(0).get("save"), users.at(1).get("save"));
    };
    TempFolder menuHome;
    writeProfile(home.path, true);
    writeProfile(menuHome.path, false);
    FileReplacements resumedWrites(home.file("TallyTown"));
    FileReplacements menuWrites(menuHome.file("TallyTown"));
    ASSERT_TRUE(resumedWrites.watching() && menuWrites.watching());
    const Lines quit = {"quit"};
    const std::vector<DriverRun> first =
        driveSideBySide({{home.path, join({toMainMenu, {"print screen", "print source moves"}, quit})},
                         {menuHome.path, join({toMainMenu, {"print screen"}, quit})}});
    EXPECT_EQ(distinct(first[0]), (Lines{"screen=GameScene", "source moves=13"})) << showLog(first[0]);
    EXPECT_EQ(distinct(first[1]), Lines{"screen=MainScene"}) << showLog(first[1]);
    // The cut at the start, then the game stored on quitting.
    EXPECT_EQ(resumedWrites.count("users.xml"), 2) << showLog(first[0]);
    EXPECT_EQ(menuWrites.count("users.xml"), 1) << showLog(first[1]);

    const auto [annResumed, bobResumed] = storedGames(home.file("TallyTown/users.xml"));
    EXPECT_EQ(latestSnapshots(annResumed), latestSnapshots(old));
    EXPECT_EQ(annResumed.get("history").size(), Board::kHistoryLimit);
    EXPECT_EQ(annResumed.get("movesMade").asLongLong(), old.get("movesMade").asLongLong());
    const auto [annAtMenu, bobAtMenu] = storedGames(menuHome.file("TallyTown/users.xml"));
    EXPECT_TRUE(annAtMenu.isNil());
    for (const tarn::Value* bob : {&bobResumed, &bobAtMenu}) {
        EXPECT_EQ(bob->get("history").size(), Board::kHistoryLimit);
        EXPECT_EQ(latestSnapshots(*bob), latestSnapshots(old));
        EXPECT_EQ(bob->get("state").toString(), old.get("state").toString());
    }

    const DriverRun again = drive(menuHome.path, join({toMainMenu, {"print screen"}, quit}));
    EXPECT_EQ(distinct(again), Lines{"screen=MainScene"}) << showLog(again);
    EXPECT_EQ(menuWrites.count("users.xml"), 0) << showLog(again);
}

// The players' panel of the main menu, in design units.
const Lines clickAddPlayer = {"click 1608 880", "wait 30"};
// "Delete player", then the question's "Delete"; with a single player the button takes no click and
// the question's place is empty map.
const Lines clickDeletePlayer = {"click 1608 976", "wait 30", "click 1212 744", "wait 30"};
Lines clickRow(int row) {
    return {"click 1608 " + std::to_string(348 + 72 * row), "wait 30"};
}

// What the menu shows of the selected player: progress on the map and resources.
const Lines showPlayer = {"print source episode_1_completed_levels", "print source @resources.gold",
                          "print source @resources.undo"};
Lines shown(int levelsWon, long long undo) {
    return {"source episode_1_completed_levels=" + std::to_string(levelsWon),
            "source @resources.gold=" + std::to_string(configured("initialGold")),
            "source @resources.undo=" + std::to_string(undo)};
}

struct PlayersRun {
    const char* what;
    Lines steps;
    // The prints of the run, in order.
    Lines expected;
    // The profile file afterwards: the players in order and the selected one.
    Lines players;
    std::string selected;
};

TEST_F(EndToEndTest, PlayersAreAddedChosenAndDeletedOnTheMainMenuAndTheProfileFileKeepsThem) {
    makeDeveloper(home);
    const long long undo = configured("initialUndo");
    // Ann wins the first level (the developer's key) after spending an undo, so that what the menu
    // shows tells her from a new player.
    const Lines annPlays = join({startFirstLevel,
                                 {"key LEFT", "wait 20", "script useUndo()", "wait 20", "key W", "wait 40",
                                  "script toMain()", "wait 40"}});
    const PlayersRun runs[] = {
        {"Ann plays", join({firstRunToMenu, annPlays}), {}, {"Ann"}, "Ann"},
        {"Bob is added, then Ann chosen again",
         join({toMainMenu,
               showPlayer,
               clickAddPlayer,
               {"print state", "text Bob", "click 1212 744", "wait 40", "print state"},
               showPlayer,
               clickRow(0),
               showPlayer}),
         join({shown(1, undo - 1), {"state=new_user", "state=default"}, shown(0, undo), shown(1, undo - 1)}),
         {"Ann", "Bob"},
         "Ann"},
        {"Bob is chosen and deleted; the last player cannot be",
         join({toMainMenu, clickRow(1), showPlayer, clickDeletePlayer, showPlayer, clickDeletePlayer,
               showPlayer}),
         join({shown(0, undo), shown(1, undo - 1), shown(1, undo - 1)}),
         {"Ann"},
         "Ann"},
    };
    for (const PlayersRun& run : runs) {
        SCOPED_TRACE(run.what);
        const DriverRun driven = drive(home.path, join({run.steps, {"quit"}}));
        EXPECT_EQ(driven.status, 0) << showLog(driven);
        Lines prints = driven.lines;
        ASSERT_FALSE(prints.empty()) << showLog(driven);
        prints.pop_back();
        EXPECT_EQ(prints, run.expected) << showLog(driven);

        tarn::UserManager& profiles = readProfiles();
        Lines names;
        for (const tarn::User* user : profiles.getUsers()) {
            names.push_back(user->name);
        }
        EXPECT_EQ(names, run.players);
        ASSERT_NE(profiles.getSelectedUser(), nullptr);
        EXPECT_EQ(profiles.getSelectedUser()->name, run.selected);
    }
}

// A working folder whose "data" is the repository's, entry by entry, except "levels", which is a copy
// of its own: the editor writes the level files there.
class EditorEndToEndTest : public EndToEndTest {
protected:
    void SetUp() override {
        EndToEndTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        dataWithLevelsOfItsOwn(work.path);
        makeDeveloper(home);
    }

    std::string level(const std::string& file) const { return work.file("data/levels/" + file); }

    TempFolder work;
};

TEST_F(EditorEndToEndTest, TheEditorOpenedFromALevelSavesTheNewMoveLimitAndKeepsTheKeysItDoesNotKnow) {
    const std::string shipped = readBytes("data/levels/001.plist");
    // A key of a later version of the level format, or a designer's note.
    tarn::Value withNote = tarn::Value::fromPlistFile(level("001.plist"));
    ASSERT_EQ(withNote.getKind(), tarn::Value::DICT);
    const long long limit = withNote.get("movesLimit").asLongLong();
    withNote.set(tarn::Value("keep me"), "designerNote");
    writeBytes(level("001.plist"), profileDocument(withNote.toPlist()));

    // The "+" of the move limit's spin box, three times, then "Save".
    const Lines raiseLimit = {"click 1428 80", "wait 5",        "click 1428 80",
                              "wait 5",        "click 1428 80", "wait 5"};
    const DriverRun run = driveIn(work.path, home.path,
                                  join({firstRunToMenu,
                                        startFirstLevel,
                                        {"key F4", "wait 20", "print screen", "print source movesLimit"},
                                        raiseLimit,
                                        {"print source movesLimit", "click 168 1004", "wait 40",
                                         "print screen", "print source movesLeft", "quit"}}));
    EXPECT_EQ(run.status, 0) << showLog(run);
    const std::string raised = std::to_string(limit + 3);
    EXPECT_EQ(distinct(run),
              (Lines{"screen=EditorScene", "source movesLimit=" + std::to_string(limit),
                     "source movesLimit=" + raised, "screen=GameScene", "source movesLeft=" + raised}))
        << showLog(run);

    const tarn::Value written = tarn::Value::fromPlistFile(level("001.plist"));
    ASSERT_EQ(written.getKind(), tarn::Value::DICT);
    EXPECT_EQ(written.get("movesLimit").asLongLong(), limit + 3);
    EXPECT_EQ(written.get("designerNote").toString(), "keep me");
    // The rest of the level is written back as it was read.
    tarn::Value rest = written;
    rest.set(tarn::Value(limit), "movesLimit");
    EXPECT_EQ(rest.toString(), withNote.toString());
    // Only the working folder's copy was written.
    EXPECT_EQ(readBytes("data/levels/001.plist"), shipped);
}

} // namespace
