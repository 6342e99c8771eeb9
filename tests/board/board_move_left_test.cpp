/*
 * Checks the dry-run queries for all four directions, and isStuck(), against written answers and
 * then against the real moves. The first test uses the table kLayouts with its expected answers;
 * the second takes only its rows, adds busier layouts and compares each query with whether the
 * move was counted. A layout added to the table is therefore picked up by both.
 */
#include "BoardFixture.h"

namespace board_test {
namespace {

using BoardMoveLeft = BoardFixture;

// Each row needs as many tokens as there are rows, since the number of rows alone sets the board's
// side.
struct Layout {
    const char* what;
    std::vector<std::string> rows;
    // left, right, up, down
    bool can[4];
    // Not simply four false answers: an empty board and one of only blocked cells have no move
    // either, yet are not stuck, as they hold no piece.
    bool stuck;
};

// In the second layout, for example, the 8s stand one above the other in the third column, so up
// and down can merge them, while no row has a pair or a gap.
const Layout kLayouts[] = {
    {"full, no equal neighbours",
     {"2 4 2 4", "4 2 4 2", "2 4 2 4", "4 2 4 2"},
     {false, false, false, false},
     true},
    {"full, one equal pair in a column",
     {"2 4 2 4", "4 2 4 2", "2 4 8 4", "4 2 8 2"},
     {false, false, true, true},
     false},
    {"a key left of a lock", {"K L _ _", "_ _ _ _", "_ _ _ _", "_ _ _ _"}, {false, true, false, true}, false},
    {"a key left of a lock, filling a row of a 2 x 2 board",
     {"K L", "2 4"},
     {false, true, false, false},
     false},
    {"a blocked cell between equal pieces", {"2 X 2", "4 8 4", "8 4 8"}, {false, false, false, false}, true},
    {"a piece behind a blocked cell slides up to it",
     {"X _ 2", "4 X 4", "8 4 8"},
     {true, false, false, false},
     false},
    {"locked and crated pieces do not move, however much room there is",
     {"_ 2l", "4c _"},
     {false, false, false, false},
     true},
    {"an iced piece moves but does not merge", {"2i 2", "4 8"}, {false, false, false, false}, true},
    {"bad pieces never merge", {"B B", "B B"}, {false, false, false, false}, true},
    {"an empty board", {"_ _", "_ _"}, {false, false, false, false}, false},
    {"only blocked cells", {"X X", "X X"}, {false, false, false, false}, false},
};

TEST_F(BoardMoveLeft, EachDirectionAnswersWhetherItsMoveWouldChangeTheBoard) {
    const char* const names[] = {"left", "right", "up", "down"};
    for (const Layout& layout : kLayouts) {
        SCOPED_TRACE(layout.what);
        levelBoard(static_cast<unsigned>(layout.rows.size()));
        lay(layout.rows);
        const bool answers[] = {board->canMoveLeft(), board->canMoveRight(), board->canMoveUp(),
                                board->canMoveDown()};
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(answers[i], layout.can[i]) << names[i];
        }
        EXPECT_EQ(board->isStuck(), layout.stuck);
        EXPECT_EQ(rows(), layout.rows) << "the test changes nothing";
    }
}

TEST_F(BoardMoveLeft, TheDryRunAgreesWithTheRealMove) {
    // Each layout in each direction: the answer is whether the real move then moves something.
    const std::vector<std::vector<std::string>> more = {
        {"2 2 2 _", "_ 4 _ 4", "8 _ 8 2", "2 _ _ _"},
        {"4 2 4 2", "2 4 2 4", "4 2 4 2", "2 4 2 2"},
        {"L K Y N", "N Y K L", "2c 2 2i 2", "Kc L Ni Y"},
        {"2l 2l 2l 2l", "_ X _ X", "4 _ 4 _", "X 8 8 X"},
    };
    // 4 layouts from above and 11 from the table, in 4 directions each, make 60 moves.
    std::vector<std::vector<std::string>> layouts = more;
    for (const Layout& layout : kLayouts) {
        layouts.push_back(layout.rows);
    }
    struct Way {
        const char* name;
        bool (Board::*can)() const;
        void (Board::*move)();
    };
    const Way ways[] = {{"left", &Board::canMoveLeft, &Board::moveLeft},
                        {"right", &Board::canMoveRight, &Board::moveRight},
                        {"up", &Board::canMoveUp, &Board::moveUp},
                        {"down", &Board::canMoveDown, &Board::moveDown}};
    for (const auto& layout : layouts) {
        for (const Way& way : ways) {
            SCOPED_TRACE(testing::Message() << way.name << " on " << layout[0] << " / " << layout[1]);
            // A new board starts its move count at 0, so a 1 afterwards can only come from this
            // move.
            levelBoard(static_cast<unsigned>(layout.size()));
            lay(layout);
            // Asked before the move, which changes the cells the query reads.
            const bool answer = (board.get()->*way.can)();
            (board.get()->*way.move)();
            // No settle() is needed: a move is counted as it starts, and one that moves nothing
            // leaves the count at 0.
            EXPECT_EQ(answer, board->getMovesMade() == 1);
        }
    }
}

} // namespace
} // namespace board_test
