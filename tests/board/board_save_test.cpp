#include "BoardFixture.h"

#include "core/ByteBuffer.h"
#include "support/OlderSnapshots.h"

namespace board_test {
namespace {

using tarn::Value;

Value parse(const std::string& body) {
    const std::string text =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n" + body + "</plist>";
    return Value::fromPlistText(tarn::ByteBuffer(text.data(), text.size()));
}

class BoardSave : public PlayerBoardFixture {
protected:
    // Everything of the running game that a resume must give back.
    struct Game {
        std::vector<std::string> rows;
        std::vector<std::vector<int>> targets;
        int64_t score;
        int64_t brokenCrates;
        int64_t yinyang;
        int64_t movesMade;
        int64_t addedMoves;
        float playTime;
        std::map<int, int> madePieces;
        size_t historySize;
    };

    Game game() const {
        Game now;
        now.rows = rows();
        for (Cell* cell : board->cells) {
            if (cell->hasTarget()) {
                now.targets.push_back(
                    {static_cast<int>(cell->x), static_cast<int>(cell->y), cell->targetValue});
            }
        }
        now.score = counter("score");
        now.brokenCrates = counter("broken_crates");
        now.yinyang = counter("yinyang");
        now.movesMade = board->getMovesMade();
        now.addedMoves = board->getAddedMoves();
        now.playTime = board->playTime;
        now.madePieces = board->getMadePieces();
        now.historySize = board->getHistory().size();
        return now;
    }

    static void expectSameGame(const Game& resumed, const Game& saved) {
        EXPECT_EQ(resumed.rows, saved.rows);
        EXPECT_EQ(resumed.targets, saved.targets);
        EXPECT_EQ(resumed.score, saved.score);
        EXPECT_EQ(resumed.brokenCrates, saved.brokenCrates);
        EXPECT_EQ(resumed.yinyang, saved.yinyang);
        EXPECT_EQ(resumed.movesMade, saved.movesMade);
        EXPECT_EQ(resumed.addedMoves, saved.addedMoves);
        EXPECT_FLOAT_EQ(resumed.playTime, saved.playTime);
        EXPECT_EQ(resumed.madePieces, saved.madePieces);
        EXPECT_EQ(resumed.historySize, saved.historySize);
    }

    // A level board with one target and a goal no test reaches.
    Board& targetBoard() {
        Level& saga = emptyLevel(4, false);
        TargetState target;
        target.x = 3;
        target.y = 3;
        target.value = 64;
        saga.targets().push_back(target);
        return enter(std::make_shared<Board>(&saga));
    }

    // A fresh board on the same level, as the game screen makes one to resume on.
    Board& freshBoard() { return enter(std::make_shared<Board>(level.get())); }
};

TEST_F(BoardSave, ASavedGameSurvivesTheProfileAndResumesUnchanged) {
    targetBoard();
    lay({"2 2 4 _", "4c _ _ _", "Y N _ 8", "_ _ 16l _"});
    board->moveLeft();
    settle();
    board->moveRight();
    settle();
    board->addMoves(3);
    advance(0.5f);
    const Game saved = game();
    ASSERT_EQ(saved.brokenCrates, 1);
    ASSERT_EQ(saved.yinyang, 1);
    ASSERT_EQ(saved.historySize, 2u);
    const int64_t scoreBeforeLastMove = board->getHistory().back().getScore();

    // Stored as the game screen does on pause, written out and read back at the next start.
    player().setValue(board->saveToValue(), "save");
    players->save();
    restartPlayers();
    const Value& stored = player().getValue("save");
    ASSERT_EQ(stored.get("level_id").toString(), level->id);

    freshBoard();
    EXPECT_TRUE(board->loadFromValue(stored));
    expectSameGame(game(), saved);
    EXPECT_EQ(counter("moves"), saved.movesMade);
    EXPECT_EQ(counter("movesLeft"), 1000 - saved.movesMade + 3);
    // The history's snapshots carry their scores.
    EXPECT_TRUE(board->undo());
    EXPECT_EQ(counter("score"), scoreBeforeLastMove);
}

TEST_F(BoardSave, AnEndlessGameResumesOnItsSide) {
    enter(std::make_shared<Board>(5u));
    lay({"2 _ _ _ 2"});
    board->moveLeft();
    settle();
    const Game saved = game();
    const Value stored = board->saveToValue();
    EXPECT_TRUE(stored.get("level_id").isNil());
    ASSERT_EQ(Board::savedSide(stored), 5u);

    enter(std::make_shared<Board>(Board::savedSide(stored)));
    EXPECT_TRUE(board->loadFromValue(stored));
    expectSameGame(game(), saved);
}

TEST_F(BoardSave, AGameSavedWhilePiecesSlideRecordsWhatItsMergesDecided) {
    // Focus lost within 0.1 s of a move: the score already holds the merges.
    struct Case {
        const char* what;
        std::vector<std::string> board;
        std::vector<std::string> settled;
        int64_t yinyang;
    };
    const Case cases[] = {
        {"two 2s make a 4", {"2 2 8 _"}, {"4 8 _ _"}, 0},
        {"a locked 8 loses its chain", {"8l 8 _ _"}, {"16 _ _ _"}, 0},
        {"two 4096s vanish", {"4096 4096 2 _"}, {"_ 2 _ _"}, 0},
        {"a lock and its key open", {"L K 2 _"}, {"_ 2 _ _"}, 0},
        // The pair is gone from the saved board, so its join is counted there.
        {"yin and yang join", {"Y N _ _", "2 _ _ _"}, {"_ _ _ _"}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        levelBoard(4);
        lay(c.board);
        board->moveLeft();
        advance(0.05f, 0.01f);
        const Value stored = board->saveToValue();
        const int64_t score = counter("score");
        const std::map<int, int> made = board->getMadePieces();

        levelBoard(4);
        ASSERT_TRUE(board->loadFromValue(stored));
        EXPECT_EQ(rows()[0], c.settled[0]);
        EXPECT_EQ(counter("score"), score);
        EXPECT_EQ(board->getMadePieces(), made);
        EXPECT_EQ(counter("yinyang"), c.yinyang);
        // Undone, the move gives the join back with the pair.
        ASSERT_TRUE(board->undo());
        EXPECT_EQ(rows()[0], c.board[0]);
        EXPECT_EQ(counter("yinyang"), 0);
    }
}

TEST_F(BoardSave, AGameOfAnotherVersionOrLevelIsIgnored) {
    targetBoard();
    lay({"2 _ _ _"});
    board->moveRight();
    settle();
    Value stored = board->saveToValue();
    freshBoard();
    lay({"_ 8 _ _"});

    // A version this game does not read, as a later build may write, is kept for it.
    for (const Value& version : {Value(3), Value(0), Value("two")}) {
        SCOPED_TRACE(version.toString());
        Value otherVersion = stored;
        otherVersion.set(version, "ver");
        player().setValue(otherVersion, "save");
        players->save();
        restartPlayers();
        testing::internal::CaptureStdout();
        EXPECT_FALSE(board->loadFromValue(player().getValue("save")));
        const std::string log = testing::internal::GetCapturedStdout();
        EXPECT_EQ(log.find("error"), std::string::npos) << log;
        restartPlayers();
        EXPECT_EQ(player().getValue("save").get("ver").toString(), version.toString());
    }
    std::string log;

    Value otherLevel = stored;
    otherLevel.set(Value("12"), "level_id");
    testing::internal::CaptureStdout();
    EXPECT_FALSE(board->loadFromValue(otherLevel));
    log = testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("Board::loadFromValue error: level_id does not match"), std::string::npos) << log;
    EXPECT_EQ(rows()[0], "_ 8 _ _");
    EXPECT_EQ(board->getMovesMade(), 0);

    // An endless board asks for no level.
    enter(std::make_shared<Board>(4u));
    EXPECT_TRUE(board->loadFromValue(otherLevel));
    EXPECT_EQ(rows()[0], "_ _ _ 2");
}

TEST_F(BoardSave, AMalformedSavedGameIsLoggedAndDroppedAndTheFreshGameGoesOn) {
    const std::string state = "<key>state</key><dict><key>ps</key><array>"
                              "<array><integer>0</integer><integer>0</integer><integer>2</integer></array>"
                              "</array></dict>";
    // A state of the pieces given (a plist value) and a 2 in the corner.
    auto pieces = [](const std::string& ps) {
        return "<key>state</key><dict><key>ps</key>" + ps + "</dict>";
    };
    // A state with a 2 in the corner and the made pieces given.
    auto made = [](const std::string& ds) {
        return "<key>state</key><dict><key>ps</key><string>0,0,2</string><key>ds</key>" + ds + "</dict>";
    };
    // The state above and a history of the one snapshot given.
    auto before = [&state](const std::string& snapshot) {
        return state + "<key>history</key><array><dict>" + snapshot + "</dict></array>";
    };
    auto repeated = [](const std::string& text, int times, const char* separator) {
        std::string all;
        for (int i = 0; i < times; ++i) {
            all += (i ? separator : "") + text;
        }
        return all;
    };
    std::string manyValues;
    for (int value = 1; value <= 65; ++value) {
        manyValues += (value > 1 ? " " : "") + std::to_string(value) + ":0";
    }
    const std::string pieceArray =
        "<array><integer>0</integer><integer>0</integer><integer>2</integer></array>";
    struct Case {
        const char* what;
        std::string entries;
        // What the log says is wrong; not looked at when empty.
        std::string problem = "";
        // Whether the game names its side, 4, as every game without a level does.
        bool sided = true;
    };
    const Case cases[] = {
        {"a short piece", "<key>state</key><dict><key>ps</key><array><array><integer>0</integer>"
                          "<integer>0</integer></array></array></dict>"},
        {"a piece that is a number",
         "<key>state</key><dict><key>ps</key><array><integer>3</integer></array></dict>"},
        {"a piece value that is text", "<key>state</key><dict><key>ps</key><array><array><integer>0</integer>"
                                       "<integer>0</integer><string>two</string></array></array></dict>"},
        {"an unknown piece value", "<key>state</key><dict><key>ps</key><array><array><integer>0</integer>"
                                   "<integer>0</integer><integer>3</integer></array></array></dict>"},
        {"a piece value past 8192", "<key>state</key><dict><key>ps</key><array><array><integer>0</integer>"
                                    "<integer>0</integer><integer>16384</integer></array></array></dict>"},
        {"flags that are not a dictionary",
         "<key>state</key><dict><key>ps</key><array><array><integer>0</integer><integer>0</integer>"
         "<integer>2</integer><array/></array></array></dict>"},
        {"pieces that are a dictionary", "<key>state</key><dict><key>ps</key><dict/></dict>"},
        {"pieces that are a number", "<key>state</key><dict><key>ps</key><integer>2</integer></dict>"},
        // The pieces as text, as this game writes them.
        {"a piece as text cut short", "<key>state</key><dict><key>ps</key><string>0,0</string></dict>"},
        {"a piece as text with a word",
         "<key>state</key><dict><key>ps</key><string>0,0,2 1,0,two</string></dict>"},
        {"an unknown piece value as text",
         "<key>state</key><dict><key>ps</key><string>0,0,3</string></dict>"},
        {"an unknown flag", "<key>state</key><dict><key>ps</key><string>0,0,2x</string></dict>"},
        {"a flag twice", "<key>state</key><dict><key>ps</key><string>0,0,2ll</string></dict>"},
        {"a column past 32 bits",
         "<key>state</key><dict><key>ps</key><string>4294967296,0,2</string></dict>"},
        {"pieces ending in a space", "<key>state</key><dict><key>ps</key><string>0,0,2 </string></dict>"},
        {"pieces two spaces apart",
         "<key>state</key><dict><key>ps</key><string>0,0,2  1,0,2</string></dict>"},
        {"made pieces as text without a count",
         "<key>state</key><dict><key>ds</key><string>2:5 4</string></dict>"},
        {"a made count past 32 bits",
         "<key>state</key><dict><key>ds</key><string>2:4294967296</string></dict>"},
        {"made pieces as text ending in a space",
         "<key>state</key><dict><key>ds</key><string>2:5 </string></dict>"},
        {"made pieces that are a list", "<key>state</key><dict><key>ds</key><array/></dict>"},
        {"a short target", "<key>state</key><dict><key>ts</key><array><array><integer>1</integer>"
                           "</array></array></dict>"},
        {"made pieces keyed by a word", "<key>state</key><dict><key>ds</key><dict><key>two</key>"
                                        "<integer>1</integer></dict></dict>"},
        {"a made count that is an array", "<key>state</key><dict><key>ds</key><dict><key>2</key>"
                                          "<array/></dict></dict>"},
        {"a state that is a number", "<key>state</key><integer>7</integer>"},
        {"no state", ""},
        {"a score that is text", state + "<key>score</key><string>lots</string>"},
        {"moves that are an array", state + "<key>movesMade</key><array/>"},
        {"a history that is a dictionary", state + "<key>history</key><dict/>"},
        {"a history entry that is text", state + "<key>history</key><array><string>x</string></array>"},
        {"a history entry with a short piece",
         state + "<key>history</key><array><dict><key>ps</key><array><array/></array></dict></array>"},
        {"a side of 0", state + "<key>w</key><integer>0</integer>"},
        {"a side of 17", state + "<key>w</key><integer>17</integer>"},
        {"a huge side", state + "<key>w</key><integer>4294967300</integer>"},
        {"a height of 1", state + "<key>h</key><integer>1</integer>"},
        {"a side that is a word", state + "<key>w</key><string>four</string>"},
        {"an episode that is a word", state + "<key>episode_id</key><string>first</string>"},
        // Counters at the end of 64 bits would overflow at the first merge or move.
        {"a score of 2^63-1", state + "<key>score</key><integer>9223372036854775807</integer>"},
        {"moves of 2^63-1", state + "<key>movesMade</key><integer>9223372036854775807</integer>"},
        {"added moves of 1e300", state + "<key>addedMoves</key><real>1e300</real>"},
        {"negative moves", state + "<key>movesMade</key><integer>-1</integer>"},
        {"crates of 2^63-1", state + "<key>broken_crates</key><integer>9223372036854775807</integer>"},
        {"a snapshot score of 2^63-1",
         "<key>state</key><dict><key>score</key><integer>9223372036854775807</integer></dict>"},
        {"a play time of NaN", state + "<key>playTime</key><real>nan</real>"},
        {"a play time of 1e300", state + "<key>playTime</key><real>1e300</real>"},
        {"no side and no level", state, "names neither a level", false},
        {"a level and no episode", state + "<key>level_id</key><string>3</string>", "names neither a level",
         false},
        // The made pieces: none counted below 0, all of them no more than the moves can have made (a 4 x 4
        // board's move makes at most 64, and 64 more before the first move).
        {"made counts at the ends of int", made("<string>4:2147483647 2:2147483647</string>"),
         "4294967294 made pieces are more than its moves can have made (64)"},
        {"a made count at the bottom of int", made("<string>32:-2147483648</string>"),
         "the made pieces of 32 are counted -2147483648"},
        {"a negative made count", made("<string>2:-5</string>"), "the made pieces of 2 are counted -5"},
        {"a negative made count in a dictionary", made("<dict><key>2</key><integer>-5</integer></dict>"),
         "the made pieces of 2 are counted -5"},
        {"more made pieces than no move makes", made("<string>2:60 4:5</string>"),
         "65 made pieces are more than its moves can have made (64)"},
        {"more made pieces than a move makes",
         made("<string>2:129</string>") + "<key>movesMade</key><integer>1</integer>",
         "129 made pieces are more than its moves can have made (128)"},
        {"made pieces of more values than a game counts", made("<string>" + manyValues + "</string>"),
         "more than the 64 values a game counts"},
        {"made pieces as a text longer than a game counts",
         made("<string>" + repeated("2:0", 500, " ") + "</string>"), "more than the 64 values a game counts"},
        // The pieces: each on the board, one a cell, no more than it has cells.
        {"a piece before the board", pieces("<string>0,0,2 -1,0,2</string>"), "a piece at -1,0 is off"},
        {"a piece far off the board", pieces("<string>100,100,2</string>"),
         "a piece at 100,100 is off a board of side 4"},
        {"a piece in the column past the board", pieces("<string>4,0,2</string>"), "a piece at 4,0 is off"},
        {"a piece as an array before the board",
         pieces(
             "<array><array><integer>0</integer><integer>-1</integer><integer>2</integer></array></array>"),
         "a piece at 0,-1 is off"},
        {"a piece as an array past 32 bits",
         pieces("<array><array><integer>4294967296</integer><integer>0</integer><integer>2</integer></array>"
                "</array>"),
         "a piece is not an array of three numbers"},
        {"two pieces on one cell", pieces("<string>1,1,2 3,0,4 1,1,4</string>"),
         "two pieces are on the cell 1,1"},
        {"two pieces as arrays on one cell", pieces("<array>" + pieceArray + pieceArray + "</array>"),
         "two pieces are on the cell 0,0"},
        {"more pieces as arrays than the board has cells",
         pieces("<array>" + repeated(pieceArray, 17, "") + "</array>"),
         "17 pieces are more than a board of 16 cells holds"},
        // Refused on its length, before one record is read.
        {"a pieces text longer than the board holds",
         pieces("<string>" + repeated("0,0,2", 1000, " ") + "</string>"),
         "the pieces' text of 5999 bytes is longer than a board of 16 cells holds"},
        // Every snapshot of the history is held to the same, and to a piece on the board: an undo never
        // brings back a board the state would be refused with.
        {"a history entry with a piece off the board", before("<key>ps</key><string>0,5,2</string>"),
         "history 0: a piece at 0,5 is off"},
        {"a history entry with two pieces on a cell", before("<key>ps</key><string>2,2,2 2,2,2</string>"),
         "history 0: two pieces are on the cell 2,2"},
        {"a history entry with a negative made count",
         before("<key>ps</key><string>0,0,2</string><key>ds</key><string>8:-1</string>"),
         "history 0: the made pieces of 8 are counted -1"},
        {"a history entry with more made pieces than the moves make",
         before("<key>ps</key><string>0,0,2</string><key>ds</key><string>8:65</string>"),
         "history 0: 65 made pieces are more"},
        {"a history entry without a piece", before("<key>ps</key><string></string>"),
         "history 0: the board holds no piece"},
        {"a history entry without pieces", before("<key>score</key><integer>0</integer>"),
         "history 0: the board holds no piece"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        enter(std::make_shared<Board>(4u));
        const std::vector<std::string> fresh = rows();
        const bool ownSide = c.entries.find("<key>w</key>") != std::string::npos;
        const std::string side = c.sided && !ownSide ? "<key>w</key><integer>4</integer>" : "";
        player().setValue(parse("<dict><key>ver</key><integer>1</integer>" + side + c.entries + "</dict>"),
                          "save");
        player().getResourceCounter("gold").setAmount(777);
        players->save();
        restartPlayers();

        testing::internal::CaptureStdout();
        bool resumed = true;
        std::string refusal;
        EXPECT_NO_THROW(resumed = board->loadFromValue(player().getValue("save"), &refusal));
        const std::string log = testing::internal::GetCapturedStdout();
        EXPECT_FALSE(resumed);
        EXPECT_NE(log.find("Board::loadFromValue error"), std::string::npos) << log;
        EXPECT_NE(log.find(c.problem), std::string::npos) << log;
        EXPECT_NE(refusal.find(c.problem), std::string::npos) << refusal;
        EXPECT_EQ(rows(), fresh);
        EXPECT_TRUE(player().getValue("save").isNil());
        // Dropped from the file too: the next start finds no saved game, and the player's other values.
        restartPlayers();
        EXPECT_TRUE(player().getValue("save").isNil());
        EXPECT_EQ(player().getResourceCounter("gold").getAmount(), 777);
    }
}

TEST_F(BoardSave, TheSavedSideIsABoardSideOrRefused) {
    struct Case {
        const char* what;
        Value side;
        unsigned expected;
    };
    const Case cases[] = {
        {"5", Value(5), 5u},      {"16", Value(16), 16u},
        {"2", Value(2), 2u},      {"0", Value(0), 0u},
        {"1", Value(1), 0u},      {"-4", Value(-4), 0u},
        {"17", Value(17), 0u},    {"absurdly large", Value(4294967300LL), 0u},
        {"text", Value("4"), 4u}, {"a word", Value("four"), 0u},
        {"missing", Value(), 0u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Value saved(Value::DICT);
        if (c.side.notNil()) {
            saved.set(c.side, "w");
        }
        testing::internal::CaptureStdout();
        EXPECT_EQ(Board::savedSide(saved), c.expected);
        const std::string log = testing::internal::GetCapturedStdout();
        EXPECT_EQ(log.empty(), c.expected != 0) << log;
    }
}

// The stored game's layout is version 2; a game of version 1, as the builds before wrote it (the pieces
// and made pieces as lists), is read as well and resumes exactly.
TEST_F(BoardSave, AGameOfTheVersionBeforeResumesExactly) {
    targetBoard();
    lay({"2 2 4 _", "4c _ _ _", "8l _ _ 16", "_ B _ _"});
    board->moveLeft();
    settle();
    board->moveDown();
    settle();
    const Game saved = game();
    Value stored = board->saveToValue();
    EXPECT_EQ(stored.get("ver").asLongLong(), 2);

    Value older = stored;
    older.set(Value(1), "ver");
    older.set(olderSnapshotForm(stored.get("state")), "state");
    Value past(Value::ARRAY);
    for (size_t i = 0; i < stored.get("history").size(); ++i) {
        past.push(olderSnapshotForm(stored.get("history").at(i)));
    }
    older.set(past, "history");
    ASSERT_EQ(older.get("state").get("ps").getKind(), Value::ARRAY);
    player().setValue(older, "save");
    players->save();
    restartPlayers();

    freshBoard();
    EXPECT_TRUE(board->loadFromValue(player().getValue("save")));
    expectSameGame(game(), saved);
}

// A level board adds what the stored game alone cannot tell: the level's side and its blocked cells.
// The check given the level judges as the board does, so that a screen asking it opens only what the
// board restores.
TEST_F(BoardSave, ALevelGameIsJudgedOnTheLevelsBoard) {
    Level& saga = emptyLevel(4, false);
    saga.blockedCells().push_back(CellPosition{1, 1});
    // Won by a single 32 made.
    saga.objectives() = {objective("pieces", 32, 1)};
    struct Case {
        const char* what;
        std::string pieces;
        std::string made;
        Value side;
        // What the log says is wrong; empty for a game that resumes.
        std::string problem;
    };
    const Case cases[] = {
        {"pieces around the blocked cell", "0,0,2 2,1,4 1,2,8", "16:1", Value(4), ""},
        {"a piece on the blocked cell", "0,0,2 1,1,4", "", Value(4), "a piece is on the blocked cell 1,1"},
        // A level file made smaller since the game was stored.
        {"a piece off the level's side", "0,0,2 4,4,8", "", Value(5),
         "a piece at 4,4 is off a board of side 4"},
        // Once accepted, the next move won the level and paid its gold.
        {"a count of 32s at the end of int", "0,0,2 3,0,2", "32:2147483647", Value(4),
         "2147483647 made pieces are more than its moves can have made"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        enter(std::make_shared<Board>(&saga));
        player().getResourceCounter("gold").setAmount(777);
        Value state(Value::DICT);
        state.set(Value(c.pieces), "ps");
        state.set(Value(c.made), "ds");
        Value saved(Value::DICT);
        saved.set(Value(2), "ver");
        saved.set(c.side, "w");
        saved.set(Value(saga.id), "level_id");
        saved.set(Value(1), "episode_id");
        saved.set(state, "state");
        player().setValue(saved, "save");

        std::string problem;
        const Board::SavedGameCheck onLevel = Board::checkSavedGame(saved, problem, &saga);
        EXPECT_EQ(onLevel == Board::SavedGameCheck::Usable, c.problem.empty()) << problem;
        EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
        testing::internal::CaptureStdout();
        // From a copy, as the game screen resumes.
        const Value copy = player().getValue("save");
        const bool resumed = board->loadFromValue(copy);
        const std::string log = testing::internal::GetCapturedStdout();
        EXPECT_EQ(resumed, c.problem.empty()) << log;
        EXPECT_NE(log.find(c.problem), std::string::npos) << log;
        EXPECT_EQ(player().getValue("save").isNil(), !c.problem.empty());
        if (resumed) {
            EXPECT_EQ(rows(), (std::vector<std::string>{"2 _ _ _", "_ X 4 _", "_ 8 _ _", "_ _ _ _"}));
            continue;
        }
        // The fresh game goes on, and a move wins nothing.
        lay({"2 2 _ _"});
        board->moveLeft();
        settle();
        EXPECT_FALSE(board->isGameOver());
        EXPECT_EQ(player().getResourceCounter("gold").getAmount(), 777);
    }
}

// A board that a stored game leaves without a piece takes no move, so no new piece would ever come:
// where new pieces come, it gets the one the move under way would have placed; on a level without
// them the game is dropped, unless restoring it wins.
TEST_F(BoardSave, ABoardStoredWithoutAPieceGetsANewOneOrIsDropped) {
    struct Case {
        const char* what;
        // An endless board when 0.
        unsigned levelSide;
        bool spawn;
        // The level's only objective: one yin-yang pair, which the stored game has joined.
        bool wonByItsCounts;
        bool resumed;
        int pieces;
    };
    const Case cases[] = {
        {"free play", 0, true, false, true, 1},
        {"a level with new pieces", 4, true, false, true, 1},
        {"a level without new pieces", 4, false, false, false, 0},
        {"a level without new pieces that the stored game has won", 4, false, true, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.levelSide == 0) {
            enter(std::make_shared<Board>(4u));
        } else {
            Level& saga = emptyLevel(c.levelSide, c.spawn);
            if (c.wonByItsCounts) {
                saga.objectives() = {objective("yinyang", 0, 1)};
            }
            enter(std::make_shared<Board>(&saga));
        }
        Value state(Value::DICT);
        state.set(Value(""), "ps");
        state.set(Value(40), "score");
        state.set(Value(1), "yinyang");
        Value saved(Value::DICT);
        saved.set(Value(2), "ver");
        saved.set(Value(4), "w");
        if (level && c.levelSide != 0) {
            saved.set(Value(level->id), "level_id");
            saved.set(Value(1), "episode_id");
        }
        saved.set(state, "state");
        saved.set(Value(7), "movesMade");
        saved.set(Value(40), "score");
        player().setValue(saved, "save");

        testing::internal::CaptureStdout();
        EXPECT_EQ(board->loadFromValue(player().getValue("save")), c.resumed);
        const std::string log = testing::internal::GetCapturedStdout();
        EXPECT_EQ(pieceCount(), c.pieces);
        EXPECT_EQ(board->isGameOver(), c.wonByItsCounts);
        if (c.wonByItsCounts) {
            // Won with the stored game's moves, not the fresh game's none.
            EXPECT_EQ(player().getValue("levelResults").get(level->id).toString(), "7");
        }
        if (c.resumed) {
            EXPECT_EQ(counter("score"), 40);
            EXPECT_EQ(board->getMovesMade(), 7);
        } else {
            EXPECT_NE(log.find("its board holds no piece, and no new piece comes on this level"),
                      std::string::npos)
                << log;
            EXPECT_TRUE(player().getValue("save").isNil());
            EXPECT_EQ(counter("score"), 0);
            EXPECT_EQ(board->getMovesMade(), 0);
        }
    }
}

// A long game may have counted many pieces of a value: a count at the end of int stays there at the
// next merge rather than wrap.
TEST_F(BoardSave, AMadeCountAtTheEndOfIntStaysThere) {
    enter(std::make_shared<Board>(4u));
    Value state(Value::DICT);
    state.set(Value("0,0,2 1,0,2"), "ps");
    state.set(Value("4:2147483647"), "ds");
    Value saved(Value::DICT);
    saved.set(Value(2), "ver");
    saved.set(Value(4), "w");
    saved.set(Value(1LL << 40), "movesMade");
    saved.set(state, "state");
    ASSERT_TRUE(board->loadFromValue(saved));
    board->moveLeft();
    settle();
    EXPECT_EQ(madeCount(4), std::numeric_limits<int>::max());
}

// The pieces of a snapshot as rows of tokens (numbers only, as an endless board has them).
std::vector<std::string> rowsOf(const BoardSnapshot& snapshot, unsigned side) {
    std::vector<std::vector<std::string>> grid(side, std::vector<std::string>(side, "_"));
    for (const PieceState& piece : snapshot.getPieces()) {
        grid[static_cast<size_t>(piece.y)][static_cast<size_t>(piece.x)] = std::to_string(piece.value);
    }
    std::vector<std::string> rows;
    for (const std::vector<std::string>& tokens : grid) {
        std::string row;
        for (const std::string& token : tokens) {
            row += (row.empty() ? "" : " ") + token;
        }
        rows.push_back(row);
    }
    return rows;
}

// A game of many times the history's length keeps only the latest in its undo history, on the board
// and in the saved game, and resumes from the profile file exactly: board, counts, moves, best score,
// and every move the history keeps can be undone.
TEST_F(BoardSave, ALongGameKeepsTheLatestMovesAndResumesExactlyWithThem) {
    constexpr unsigned kSide = 6;
    // Ten times the history's length: the history is full after the first tenth and stays so through
    // the other nine, which is all that more moves would show.
    constexpr long kMoves = 10 * static_cast<long>(Board::kHistoryLimit);
    void (Board::*const rotation[])() = {&Board::moveLeft, &Board::moveUp, &Board::moveRight,
                                         &Board::moveDown};
    enter(std::make_shared<Board>(kSide));
    settle();
    long made = 0;
    size_t longestHistory = 0;
    size_t longestSaved = 0;
    for (long turn = 0; made < kMoves && turn < kMoves * 4; ++turn) {
        if (board->isGameOver()) {
            board->startGame();
            settle();
        }
        const int64_t before = board->getMovesMade();
        (board.get()->*rotation[turn % 4])();
        // Seen while the move is under way too: the store of a window losing the focus then.
        if (turn % 50 == 0) {
            longestSaved = std::max(longestSaved, board->saveToValue().get("history").size());
        }
        // Frames of a tenth of a second: a move settles as it does at 60 frames a second, in fewer steps.
        advance(0.3f, 0.1f);
        made += board->getMovesMade() != before ? 1 : 0;
        longestHistory = std::max(longestHistory, board->getHistory().size());
    }
    ASSERT_EQ(made, kMoves);
    EXPECT_EQ(longestHistory, Board::kHistoryLimit);
    EXPECT_EQ(longestSaved, Board::kHistoryLimit);

    const Game saved = game();
    const int64_t best = counter("bestScore");
    const std::vector<BoardSnapshot> undoable(board->getHistory().begin(), board->getHistory().end());
    const Value stored = board->saveToValue();
    ASSERT_EQ(stored.get("history").size(), Board::kHistoryLimit);
    player().setValue(stored, "save");
    players->save();
    restartPlayers();

    enter(std::make_shared<Board>(kSide));
    ASSERT_TRUE(board->loadFromValue(player().getValue("save")));
    expectSameGame(game(), saved);
    EXPECT_EQ(counter("bestScore"), best);
    for (size_t i = undoable.size(); i-- > 0;) {
        SCOPED_TRACE("undo back to history entry " + std::to_string(i));
        ASSERT_TRUE(board->undo());
        EXPECT_EQ(rows(), rowsOf(undoable[i], kSide));
        EXPECT_EQ(counter("score"), undoable[i].getScore());
        EXPECT_EQ(board->getMadePieces(), undoable[i].getMadePieces());
    }
    EXPECT_FALSE(board->undo());
}

// A game saved before the history had a bound, with thousands of snapshots: the board resumes it with
// the latest, and the trim made when the profiles are read keeps the same ones.
TEST_F(BoardSave, AGameSavedWithThousandsOfSnapshotsResumesWithTheLatest) {
    constexpr int kOld = 2000;
    enter(std::make_shared<Board>(4u));
    lay({"2 _ _ _"});
    board->moveRight();
    settle();
    // Snapshot i holds one 2 on cell i mod 16, i made 4s and i / 2 made 8s, and the score i.
    auto oldSnapshot = [](int i) {
        BoardSnapshot::Contents snapshot;
        PieceState piece;
        piece.x = i % 4;
        piece.y = (i / 4) % 4;
        piece.value = 2;
        snapshot.pieces.push_back(piece);
        snapshot.madePieces = {{4, i}, {8, i / 2}};
        snapshot.score = i;
        return BoardSnapshot(std::move(snapshot));
    };
    Value old = board->saveToValue();
    // As many moves as snapshots: the made pieces of each are within what the moves can have made.
    old.set(Value(kOld), "movesMade");
    Value past(Value::ARRAY);
    for (int i = 0; i < kOld; ++i) {
        past.push(olderSnapshotForm(oldSnapshot(i).saveToValue()));
    }
    old.set(past, "history");
    player().setValue(old, "save");
    players->save();
    restartPlayers();
    const Value& stored = player().getValue("save");
    ASSERT_EQ(stored.get("history").size(), static_cast<size_t>(kOld));

    enter(std::make_shared<Board>(4u));
    ASSERT_TRUE(board->loadFromValue(stored));
    EXPECT_EQ(board->getHistory().size(), Board::kHistoryLimit);
    const int oldestKept = kOld - static_cast<int>(Board::kHistoryLimit);
    for (int i = kOld - 1; i >= oldestKept; --i) {
        SCOPED_TRACE("undo back to snapshot " + std::to_string(i));
        ASSERT_TRUE(board->undo());
        EXPECT_EQ(counter("score"), i);
        EXPECT_EQ(rows(), rowsOf(oldSnapshot(i), 4));
        EXPECT_EQ(board->getMadePieces(), oldSnapshot(i).getMadePieces());
    }
    EXPECT_FALSE(board->undo());

    Value trimmed = stored;
    EXPECT_TRUE(Board::trimSavedGame(trimmed));
    const Value& kept = trimmed.get("history");
    ASSERT_EQ(kept.size(), Board::kHistoryLimit);
    for (size_t i = 0; i < kept.size(); ++i) {
        EXPECT_EQ(kept.at(i).get("score").asLongLong(), oldestKept + static_cast<long long>(i));
    }
    EXPECT_EQ(trimmed.get("state").toString(), stored.get("state").toString());
    EXPECT_EQ(trimmed.get("movesMade").asLongLong(), stored.get("movesMade").asLongLong());
    // Cut once: nothing is left to cut, and nothing else is touched.
    EXPECT_FALSE(Board::trimSavedGame(trimmed));
    Value notAGame[] = {Value(), Value("history"), Value(Value::DICT), old};
    notAGame[2].set(Value(Value::DICT), "history");
    notAGame[3].set(Value("many"), "history");
    for (Value& value : notAGame) {
        const std::string before = value.toString();
        EXPECT_FALSE(Board::trimSavedGame(value)) << before;
        EXPECT_EQ(value.toString(), before);
    }
}

} // namespace
} // namespace board_test
