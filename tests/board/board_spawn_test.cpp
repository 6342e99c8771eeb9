#include "BoardFixture.h"

#include <deque>
#include <random>

namespace board_test {
namespace {

class BoardSpawn : public BoardFixture {
protected:
    // The board's random bits come from the script, then from an engine of the test's own (the
    // shuffle of the free cells rejects some bits, so a constant tail could keep it drawing forever).
    void script(std::deque<uint32_t> bits) {
        auto queue = std::make_shared<std::deque<uint32_t>>(std::move(bits));
        auto tail = std::make_shared<std::mt19937>(7u);
        board->random.setSource([queue, tail]() {
            if (queue->empty()) {
                return static_cast<uint32_t>((*tail)());
            }
            const uint32_t next = queue->front();
            queue->pop_front();
            return next;
        });
    }

    Board& spawnBoard(const std::vector<Level::SpawnEntry>& table) {
        Level& level = emptyLevel(4, false);
        level.spawns() = table;
        level.setSpawn(true);
        return enter(std::make_shared<Board>(&level));
    }

    // The value of the one piece on the board.
    int onlyPiece() const {
        int value = 0;
        int count = 0;
        for (Cell* cell : board->cells) {
            if (cell->piece) {
                value = cell->piece->value;
                ++count;
            }
        }
        EXPECT_EQ(count, 1);
        return value;
    }

    int spawnWith(uint32_t bits) {
        lay({});
        script({bits});
        EXPECT_TRUE(board->spawnPiece());
        return onlyPiece();
    }
};

// The bits whose draw is exactly 0.9f (the float nearest 0.9), and those one float below it.
const uint32_t kNinetyPercent = 15099494u << 8;
const uint32_t kJustBelowNinety = 15099493u << 8;

TEST_F(BoardSpawn, TheDrawPicksTheEntryWhoseShareHoldsIt) {
    struct Case {
        std::vector<Level::SpawnEntry> table;
        uint32_t bits;
        int value;
    };
    const Case cases[] = {
        {{{2, 0.9f}, {4, 0.1f}}, kNinetyPercent, 4},
        {{{2, 0.9f}, {4, 0.1f}}, kJustBelowNinety, 2},
        {{{2, 0.9f}, {4, 0.1f}}, 0u, 2},
        {{{2, 0.9f}, {4, 0.1f}}, 0xFFFFFFFFu, 4},
        {{{2, 0.9f}, {4, 0.1f}}, 0xF0000000u, 4},
        // Listed first, the 4 takes every draw below 0.1.
        {{{4, 0.1f}, {2, 0.9f}}, 0u, 4},
        {{{4, 0.1f}, {2, 0.9f}}, 0x19000000u, 4},
        {{{4, 0.1f}, {2, 0.9f}}, 0x1A000000u, 2},
        // An entry of probability 0 is never drawn; the special kinds spawn too.
        {{{8, 0.0f}, {-2, 1.0f}}, 0u, Piece::kLock},
        // The board scales the table: 3 and 1 become 0.75 and 0.25.
        {{{2, 3.0f}, {16, 1.0f}}, 0xBF000000u, 2},
        {{{2, 3.0f}, {16, 1.0f}}, 0xC0000000u, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "bits " << c.bits << ", first entry " << c.table[0].pieceValue);
        spawnBoard(c.table);
        EXPECT_EQ(spawnWith(c.bits), c.value);
    }
}

TEST_F(BoardSpawn, ATableThatCannotBeADistributionSpawnsTwos) {
    const std::vector<std::vector<Level::SpawnEntry>> tables = {
        {{4, 0.0f}},
        {{4, 0.0f}, {8, 0.0f}},
        {{4, 0.9f}, {8, -1.0f}},
        {{4, -0.5f}, {8, 0.4f}},
    };
    for (const auto& table : tables) {
        SCOPED_TRACE(testing::Message() << table.size() << " entries, first " << table[0].probability);
        testing::internal::CaptureStdout();
        spawnBoard(table);
        const std::string log = testing::internal::GetCapturedStdout();
        EXPECT_NE(log.find("spawn probabilities"), std::string::npos) << log;
        EXPECT_EQ(level->spawns()[0].probability, table[0].probability) << "left as it was";
        for (uint32_t bits : {0u, 0x40000000u, 0x80000000u, 0xE0000000u}) {
            EXPECT_EQ(spawnWith(bits), 2) << bits;
        }
    }
}

TEST_F(BoardSpawn, ASecondBoardOnTheLevelFindsTheTableScaledAlready) {
    spawnBoard({{2, 3.0f}, {4, 1.0f}});
    EXPECT_FLOAT_EQ(level->spawns()[0].probability, 0.75f);
    EXPECT_FLOAT_EQ(level->spawns()[1].probability, 0.25f);
    Board second(level.get());
    EXPECT_FLOAT_EQ(level->spawns()[0].probability, 0.75f);
    EXPECT_FLOAT_EQ(level->spawns()[1].probability, 0.25f);
}

TEST_F(BoardSpawn, EveryBoardDrawsTheSameSequence) {
    // The engine starts from the first output of a default-seeded Mersenne Twister: its first draw
    // is 0.561703.
    BoardRandom random;
    EXPECT_NEAR((std::generate_canonical<float, 24>(random)), 0.561703f, 1e-6f);

    // Two fresh endless boards: the same first pieces and the same spawns after the same moves.
    std::vector<std::vector<std::string>> games;
    for (int game = 0; game < 2; ++game) {
        enter(std::make_shared<Board>(4u));
        std::vector<std::string> seen = rows();
        for (void (Board::*move)() :
             {&Board::moveLeft, &Board::moveUp, &Board::moveRight, &Board::moveDown}) {
            (board.get()->*move)();
            settle();
            const std::vector<std::string> now = rows();
            seen.insert(seen.end(), now.begin(), now.end());
        }
        games.push_back(seen);
    }
    EXPECT_EQ(games[0], games[1]);
}

TEST_F(BoardSpawn, TheEndlessModeSpawnsOnlyTwosAndWritesNoMovesLeft) {
    tarn::getDataSource("movesLeft")->setValue(tarn::Value("untouched"));
    enter(std::make_shared<Board>(4u));
    for (Cell* cell : board->cells) {
        if (cell->piece) {
            EXPECT_EQ(cell->piece->value, 2);
        }
    }
    EXPECT_EQ(pieceCount(), 2);
    lay({});
    script({0xF0000000u, 0xFFFFFFFFu, 0x80000000u});
    while (board->spawnPiece()) {
    }
    EXPECT_EQ(rows(), (std::vector<std::string>{"2 2 2 2", "2 2 2 2", "2 2 2 2", "2 2 2 2"}));
    board->moveLeft();
    settle();
    EXPECT_EQ(tarn::getDataSource("movesLeft")->value.toString(), "untouched");
}

TEST_F(BoardSpawn, WithSpawningOffOnlyTheLevelsPiecesAppear) {
    Level& level = emptyLevel(4, false);
    PieceState piece;
    piece.x = 3;
    piece.y = 3;
    piece.value = 8;
    level.pieces() = {piece};
    enter(std::make_shared<Board>(&level));
    EXPECT_EQ(pieceCount(), 1);
    board->moveLeft();
    settle();
    EXPECT_EQ(rows()[3], "8 _ _ _");
    EXPECT_EQ(pieceCount(), 1);
    EXPECT_FALSE(board->spawnPiece());
}

TEST_F(BoardSpawn, AFullBoardDropsTheNewPiece) {
    levelBoard(2);
    lay({"2 4", "8 16"});
    EXPECT_FALSE(board->placePiece(board->createPiece(2)));
    lay({"2 4", "X _"});
    EXPECT_TRUE(board->placePiece(board->createPiece(32)));
    EXPECT_EQ(rows()[1], "X 32");
}

} // namespace
} // namespace board_test
