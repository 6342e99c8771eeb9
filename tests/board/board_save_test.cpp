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
        now.movesMade = board->movesMade;
        now.addedMoves = board->addedMoves;
        now.playTime = board->playTime;
        now.madePieces = board->madePieces;
        now.historySize = board->history.size();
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
    const int64_t scoreBeforeLastMove = board->history.back().score;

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
        {"yin and yang join", {"Y N _ _"}, {"_ _ _ _"}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        levelBoard(4);
        lay(c.board);
        board->moveLeft();
        advance(0.05f, 0.01f);
        const Value stored = board->saveToValue();
        const int64_t score = counter("score");
        const std::map<int, int> made = board->madePieces;

        levelBoard(4);
        ASSERT_TRUE(board->loadFromValue(stored));
        EXPECT_EQ(rows()[0], c.settled[0]);
        EXPECT_EQ(counter("score"), score);
        EXPECT_EQ(board->madePieces, made);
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

    Value otherVersion = stored;
    otherVersion.set(Value(2), "ver");
    testing::internal::CaptureStdout();
    EXPECT_FALSE(board->loadFromValue(otherVersion));
    std::string log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(log.find("error"), std::string::npos) << log;

    Value otherLevel = stored;
    otherLevel.set(Value("12"), "level_id");
    testing::internal::CaptureStdout();
    EXPECT_FALSE(board->loadFromValue(otherLevel));
    log = testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("Board::loadFromValue error: level_id does not match"), std::string::npos) << log;
    EXPECT_EQ(rows()[0], "_ 8 _ _");
    EXPECT_EQ(board->movesMade, 0);

    // An endless board asks for no level.
    enter(std::make_shared<Board>(4u));
    EXPECT_TRUE(board->loadFromValue(otherLevel));
    EXPECT_EQ(rows()[0], "_ _ _ 2");
}

TEST_F(BoardSave, AMalformedSavedGameIsLoggedAndDroppedAndTheFreshGameGoesOn) {
    const std::string state = "<key>state</key><dict><key>ps</key><array>"
                              "<array><integer>0</integer><integer>0</integer><integer>2</integer></array>"
                              "</array></dict>";
    struct Case {
        const char* what;
        std::string entries;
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
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        enter(std::make_shared<Board>(4u));
        const std::vector<std::string> fresh = rows();
        player().setValue(parse("<dict><key>ver</key><integer>1</integer>" + c.entries + "</dict>"), "save");
        players->save();
        restartPlayers();

        testing::internal::CaptureStdout();
        bool resumed = true;
        EXPECT_NO_THROW(resumed = board->loadFromValue(player().getValue("save")));
        const std::string log = testing::internal::GetCapturedStdout();
        EXPECT_FALSE(resumed);
        EXPECT_NE(log.find("Board::loadFromValue error"), std::string::npos) << log;
        EXPECT_EQ(rows(), fresh);
        EXPECT_TRUE(player().getValue("save").isNil());
        // Dropped from the file too: the next start finds no saved game.
        restartPlayers();
        EXPECT_TRUE(player().getValue("save").isNil());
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

// The pieces of a snapshot as rows of tokens (numbers only, as an endless board has them).
std::vector<std::string> rowsOf(const BoardSnapshot& snapshot, unsigned side) {
    std::vector<std::vector<std::string>> grid(side, std::vector<std::string>(side, "_"));
    for (const PieceState& piece : snapshot.pieces) {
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

// A game of thousands of moves keeps only the latest in its undo history, on the board and in the
// saved game, and resumes from the profile file exactly: board, counts, moves, best score, and every
// move the history keeps can be undone.
TEST_F(BoardSave, ALongGameKeepsTheLatestMovesAndResumesExactlyWithThem) {
    constexpr unsigned kSide = 6;
    constexpr long kMoves = 2000;
    void (Board::*const rotation[])() = {&Board::moveLeft, &Board::moveUp, &Board::moveRight,
                                         &Board::moveDown};
    enter(std::make_shared<Board>(kSide));
    settle();
    long made = 0;
    size_t longestHistory = 0;
    size_t longestSaved = 0;
    for (long turn = 0; made < kMoves && turn < kMoves * 4; ++turn) {
        if (board->gameOver) {
            board->startGame();
            settle();
        }
        const int64_t before = board->movesMade;
        (board.get()->*rotation[turn % 4])();
        // Seen while the move is under way too: the store of a window losing the focus then.
        if (turn % 50 == 0) {
            longestSaved = std::max(longestSaved, board->saveToValue().get("history").size());
        }
        // Frames of a tenth of a second: a move settles as it does at 60 frames a second, in fewer steps.
        advance(0.3f, 0.1f);
        made += board->movesMade != before ? 1 : 0;
        longestHistory = std::max(longestHistory, board->history.size());
    }
    ASSERT_EQ(made, kMoves);
    EXPECT_EQ(longestHistory, Board::kHistoryLimit);
    EXPECT_EQ(longestSaved, Board::kHistoryLimit);

    const Game saved = game();
    const int64_t best = counter("bestScore");
    const std::vector<BoardSnapshot> undoable(board->history.begin(), board->history.end());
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
        EXPECT_EQ(counter("score"), undoable[i].score);
        EXPECT_EQ(board->madePieces, undoable[i].madePieces);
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
        BoardSnapshot snapshot;
        PieceState piece;
        piece.x = i % 4;
        piece.y = (i / 4) % 4;
        piece.value = 2;
        snapshot.pieces.push_back(piece);
        snapshot.madePieces = {{4, i}, {8, i / 2}};
        snapshot.score = i;
        return snapshot;
    };
    Value old = board->saveToValue();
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
    EXPECT_EQ(board->history.size(), Board::kHistoryLimit);
    const int oldestKept = kOld - static_cast<int>(Board::kHistoryLimit);
    for (int i = kOld - 1; i >= oldestKept; --i) {
        SCOPED_TRACE("undo back to snapshot " + std::to_string(i));
        ASSERT_TRUE(board->undo());
        EXPECT_EQ(counter("score"), i);
        EXPECT_EQ(rows(), rowsOf(oldSnapshot(i), 4));
        EXPECT_EQ(board->madePieces, oldSnapshot(i).madePieces);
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
