#include "BoardFixture.h"

#include <algorithm>

namespace board_test {
namespace {

// One line of the board, front first (the side the pieces move towards), before and after a move
// has settled.
struct LineCase {
    const char* before;
    const char* after;
    int64_t score;
    int64_t yinyang;
};

// The four moves, each laying the line front first on the board's middle row or column.
struct Way {
    const char* name;
    void (Board::*move)();
    // The cell of position j of the line on a board of that side.
    std::pair<unsigned, unsigned> (*cell)(unsigned side, unsigned j);
};

const Way kWays[] = {
    {"left", &Board::moveLeft, [](unsigned, unsigned j) { return std::make_pair(j, 1u); }},
    {"right", &Board::moveRight, [](unsigned side, unsigned j) { return std::make_pair(side - 1 - j, 1u); }},
    {"up", &Board::moveUp, [](unsigned, unsigned j) { return std::make_pair(1u, j); }},
    {"down", &Board::moveDown, [](unsigned side, unsigned j) { return std::make_pair(1u, side - 1 - j); }},
};

class BoardMoves : public BoardFixture {
protected:
    void layLine(const Way& way, const std::vector<std::string>& tokens) {
        for (unsigned j = 0; j < tokens.size(); ++j) {
            auto [x, y] = way.cell(board->width, j);
            put(x, y, tokens[j]);
        }
    }

    std::string readLine(const Way& way) const {
        std::string line;
        for (unsigned j = 0; j < board->width; ++j) {
            auto [x, y] = way.cell(board->width, j);
            line += (j ? " " : "") + tokenOf(*board->cellAt(x, y));
        }
        return line;
    }
};

TEST_F(BoardMoves, EveryDirectionSlidesAndMergesALineAsTheTableSays) {
    const LineCase cases[] = {
        {"2 2 2 _", "4 2 _ _", 4, 0},
        {"2 2 2 2", "4 4 _ _", 8, 0},
        {"2 2 4 4", "4 8 _ _", 12, 0},
        // A merged piece takes no second merge in the same move.
        {"4 4 8 _", "8 8 _ _", 8, 0},
        {"_ 2 _ 2", "4 _ _ _", 4, 0},
        {"_ _ _ 8", "8 _ _ _", 0, 0},
        // Nothing passes a blocked cell, but a piece slides up to one.
        {"2 _ X _ 2", "2 _ X 2 _", 0, 0},
        // A locked piece does not move but takes a merge, and loses its lock.
        {"8l 8 _ _", "16 _ _ _", 16, 0},
        // An iced piece moves but does not merge.
        {"_ 2i 2 _", "2i 2 _ _", 0, 0},
        // A key opens a lock; an iced key still does; lock and key vanish.
        {"L K _ _", "_ _ _ _", 0, 0},
        {"L Ki _ _", "_ _ _ _", 0, 0},
        {"Lc K _ _", "_ _ _ _", 0, 0},
        // Yin and yang join whichever reaches the other, whatever covers the one reached.
        {"Y N _ _", "_ _ _ _", 0, 1},
        {"Nc Y _ _", "_ _ _ _", 0, 1},
        {"_ Y _ N", "_ _ _ _", 0, 1},
        {"2048 2048 _ _", "4096 _ _ _", 4096, 0},
        // Two pieces above 2048 both vanish, and still score twice their value.
        {"4096 4096 _ _", "_ _ _ _", 8192, 0},
        {"8192 8192 4 _", "_ 4 _ _", 16384, 0},
    };
    for (const Way& way : kWays) {
        for (const LineCase& line : cases) {
            SCOPED_TRACE(testing::Message() << way.name << ": " << line.before);
            const std::vector<std::string> tokens = splitTokens(line.before);
            levelBoard(static_cast<unsigned>(tokens.size()));
            layLine(way, tokens);
            (board.get()->*way.move)();
            settle();
            EXPECT_EQ(readLine(way), line.after);
            EXPECT_EQ(counter("score"), line.score);
            EXPECT_EQ(counter("yinyang"), line.yinyang);
            EXPECT_EQ(board->getHistory().size(), 1u);
            EXPECT_EQ(board->getMovesMade(), 1);
            EXPECT_EQ(effectsPlayed(std::string("move_") + way.name), 1);
            EXPECT_EQ(effectsPlayed("no_move"), 0);
        }
    }
}

TEST_F(BoardMoves, ALineThatCannotMoveIsNoMoveAndLeavesTheHistoryAlone) {
    const char* const cases[] = {
        "2 X 2",   "_ X 2",   "2 L 2 _",  "2 2c 2 _", "4 2 4 2",
        "B B _ _", "K L _ _", "L Kc _ _", "2 2i _ _", "2i 2 _ _",
    };
    for (const Way& way : kWays) {
        for (const char* before : cases) {
            SCOPED_TRACE(testing::Message() << way.name << ": " << before);
            const std::vector<std::string> tokens = splitTokens(before);
            levelBoard(static_cast<unsigned>(tokens.size()));
            layLine(way, tokens);
            // Two moves' worth of history, which a move that moves nothing leaves as it is.
            board->takeSnapshot();
            board->takeSnapshot();
            (board.get()->*way.move)();
            EXPECT_FALSE(board->inputLocked);
            settle();
            EXPECT_EQ(readLine(way), before);
            EXPECT_EQ(board->getHistory().size(), 2u);
            EXPECT_EQ(board->getMovesMade(), 0);
            EXPECT_EQ(counter("score"), 0);
            EXPECT_EQ(effectsPlayed("no_move"), 1);
            EXPECT_EQ(effectsPlayed(std::string("move_") + way.name), 0);
        }
    }
}

TEST_F(BoardMoves, AMergeBreaksOneLayerOfEachOrthogonalNeighbourWhenItCompletes) {
    levelBoard(4);
    // The 2s merge into (1, 1). Above it a crated, iced 4 loses only its crate; below it an iced 8
    // loses its ice; the crated pieces on the diagonals stay crated.
    lay({"X 4ci 2c _", "X 2 2 _", "X 8i 4c _", "_ _ _ _"});
    board->moveLeft();
    advance(0.09f);
    EXPECT_EQ(rows()[0], "X 4ci 2c _") << "nothing breaks before the merge completes";
    settle();
    EXPECT_EQ(rows(), (std::vector<std::string>{"X 4i 2c _", "X 4 _ _", "X 8 4c _", "_ _ _ _"}));
    EXPECT_EQ(counter("broken_crates"), 1);
    EXPECT_EQ(effectsPlayed("remove_crate_w"), 1);
    EXPECT_EQ(effectsPlayed("remove_ice"), 1);
}

// A swipe is one move whatever its merges do: a merge that ends on a target cell is counted once and
// places one new piece.
TEST_F(BoardMoves, AMergeOnATargetIsOneMoveWithOneSpawn) {
    levelBoard(4, true);
    lay({"2 2 _ _"});
    board->cellAt(0, 0)->setTarget(8);
    board->moveLeft();
    EXPECT_EQ(board->getMovesMade(), 1);
    settle();
    EXPECT_EQ(board->getMovesMade(), 1);
    EXPECT_EQ(counter("moves"), 1);
    EXPECT_EQ(counter("movesLeft"), 999);
    EXPECT_EQ(pieceCount(), 2);
}

} // namespace
} // namespace board_test
