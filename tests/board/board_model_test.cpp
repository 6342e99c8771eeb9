/*
 * Checks the board's parts at rest: the grid and the sides it accepts, the class a piece value
 * yields, which pieces may merge or move, overlays, targets, and filling from a level. The tests
 * lay tokens or piece states on a board and call single queries or cell methods directly, without
 * a swipe, so nothing has to settle before the results are read.
 */
#include "BoardFixture.h"

#include <typeinfo>

namespace board_test {
namespace {

using BoardModel = BoardFixture;

// Names come in child order, which the overlay test below relies on.
std::vector<std::string> childNames(const tarn::Node& node) {
    std::vector<std::string> names;
    for (const auto& child : node.getChildren()) {
        names.push_back(child->getName());
    }
    return names;
}

TEST_F(BoardModel, CellsAreLaidOutInColumnsOverTheBoardsSize) {
    levelBoard(4);
    Cell* cell = board->cellAt(1, 2);
    ASSERT_NE(cell, nullptr);
    // Two orders are in play: the cells vector runs row by row, y * 4 + x = 2 * 4 + 1 = 9, while
    // the children run column by column, so child 1 is the cell at (0, 1). An index into one does
    // not fit the other.
    EXPECT_EQ(board->cells[9], cell);
    EXPECT_EQ(glm::vec2(cell->getSize()), glm::vec2(250.0f, 250.0f));
    // Positions are cell centres: 1 * 250 + 125 = 375 and 2 * 250 + 125 = 625.
    EXPECT_EQ(glm::vec2(cell->getPosition()), glm::vec2(375.0f, 625.0f));
    EXPECT_EQ(board->getChildren()[1].get(), board->cellAt(0, 1)) << "column by column";
    EXPECT_EQ(board->cellAt(4, 0), nullptr);
    // The cast wraps -1 round to the largest unsigned value, which gets nullptr just as 4, one
    // past the edge, does.
    EXPECT_EQ(board->cellAt(0, static_cast<unsigned>(-1)), nullptr);
}

TEST_F(BoardModel, ASideOfNoCellsOrOfFarTooManyIsRefusedWithALogLine) {
    for (unsigned side : {0u, 1u, 17u, 4000000000u}) {
        SCOPED_TRACE(side);
        // GoogleTest allows one stdout capture at a time, so each round must fetch its log before
        // the next begins.
        testing::internal::CaptureStdout();
        Board endless(side);
        Level& level = emptyLevel(side, false);
        Board saga(&level);
        const std::string log = testing::internal::GetCapturedStdout();
        // A refused side falls back to 4, whether it came as a number or from a level.
        EXPECT_EQ(endless.width, 4u);
        EXPECT_EQ(saga.width, 4u);
        EXPECT_EQ(saga.cells.size(), 16u);
        EXPECT_NE(log.find("outside 2 to 16"), std::string::npos) << log;
    }
    // Both limits are themselves accepted.
    for (unsigned side : {2u, 16u}) {
        EXPECT_EQ(Board(side).height, side);
    }
}

TEST_F(BoardModel, TheValueChoosesThePiecesKind) {
    struct Case {
        int value;
        // std::type_info cannot be copied, so the case holds a reference; what typeid returns
        // lives until the program ends.
        const std::type_info& kind;
    };
    // Only -1 to -5 choose a special class; 0 and -6 fall back to Piece and keep their value.
    const Case cases[] = {
        {2, typeid(Piece)},     {8192, typeid(Piece)},  {0, typeid(Piece)},
        {-6, typeid(Piece)},    {-1, typeid(BadPiece)}, {-2, typeid(LockPiece)},
        {-3, typeid(KeyPiece)}, {-4, typeid(YinPiece)}, {-5, typeid(YangPiece)},
    };
    Board board(4);
    for (const Case& c : cases) {
        std::shared_ptr<Piece> piece = board.createPiece(c.value);
        // typeid must be given the object, not the shared_ptr, to name the class made at run time.
        const Piece& made = *piece;
        EXPECT_EQ(typeid(made), c.kind) << c.value;
        EXPECT_EQ(piece->value, c.value);
    }
    PieceState state;
    state.value = -3;
    state.iced = true;
    std::shared_ptr<Piece> restored = board.restorePiece(state);
    const Piece& key = *restored;
    EXPECT_EQ(typeid(key), typeid(KeyPiece));
    EXPECT_TRUE(restored->iced);
    EXPECT_FALSE(restored->locked);
}

TEST_F(BoardModel, MergeTestsFollowTheKindsAndOverlays) {
    struct Case {
        const char* mover;
        const char* reached;
        bool merges;
    };
    // The overlays are those of put(): l locked, c crated, i iced.
    const Case cases[] = {
        {"2", "2", true},   {"2", "4", false},  {"2", "2l", true}, {"2l", "2", true}, {"2", "2i", false},
        {"2i", "2", false}, {"2", "2c", false}, {"B", "B", false}, {"2", "B", false}, {"K", "L", true},
        {"K", "Lc", true},  {"K", "Li", true},  {"Kl", "L", true}, {"L", "K", true},  {"Y", "N", true},
        {"Y", "Nc", true},  {"N", "Yi", true},  {"Y", "Y", false}, {"K", "K", false}, {"K", "N", false},
        {"2", "L", false},
    };
    levelBoard(4);
    for (const Case& c : cases) {
        put(0, 0, c.mover);
        put(1, 0, c.reached);
        // The answer concerns the pair alone, not whether the mover can get there: 2l onto 2 is
        // true, though mayMove() below is false for 2l.
        EXPECT_EQ(board->cellAt(0, 0)->piece->canMergeWith(board->cellAt(1, 0)->piece), c.merges)
            << c.mover << " onto " << c.reached;
    }
    struct Moves {
        const char* piece;
        bool moves;
    };
    // Ice leaves a piece free to slide; a lock or a crate holds it, and L stays put even without
    // them.
    const Moves moves[] = {{"2", true},   {"2l", false}, {"2c", false}, {"2i", true}, {"L", false},
                           {"Li", false}, {"K", true},   {"B", true},   {"Bl", false}};
    for (const Moves& m : moves) {
        put(2, 0, m.piece);
        EXPECT_EQ(board->cellAt(2, 0)->piece->mayMove(), m.moves) << m.piece;
    }
}

TEST_F(BoardModel, OverlaysStackLockIceCrateAndComeOffOneBlowAtATime) {
    levelBoard(4);
    PieceState state;
    state.value = 8;
    state.locked = state.crated = state.iced = true;
    std::shared_ptr<Piece> piece = board->restorePiece(state);
    board->cellAt(2, 1)->setPiece(piece);
    const std::vector<std::string> names = childNames(*piece);
    // With fewer than three names, names.end() - 3 would be out of range, so the test has to stop
    // here.
    ASSERT_GE(names.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(names.end() - 3, names.end()),
              (std::vector<std::string>{"lock", "ice", "crate"}));
    // The blows take the crate, the lock, the ice and then the piece, which is not the reverse of
    // the child order; the fifth finds an empty cell and changes nothing.
    const char* const afterEachBlow[] = {"8li", "8i", "8", "_", "_"};
    for (const char* expected : afterEachBlow) {
        board->cellAt(2, 1)->hit();
        EXPECT_EQ(tokenOf(*board->cellAt(2, 1)), expected);
    }
    EXPECT_EQ(counter("broken_crates"), 1);
    EXPECT_EQ(effectsPlayed("remove_crate_w"), 1);
    EXPECT_EQ(effectsPlayed("unlock"), 1);
    EXPECT_EQ(effectsPlayed("remove_ice"), 1);
    // The test's own shared_ptr keeps the piece alive after the cell has lost it, so its children
    // can still be searched.
    EXPECT_EQ(piece->findChild("lock", false), nullptr);
    EXPECT_EQ(piece->findChild("ice", false), nullptr);
    EXPECT_EQ(piece->findChild("crate", false), nullptr);
}

TEST_F(BoardModel, ACellShowsOneTargetMarkerWhateverItsValueBecomes) {
    levelBoard(4);
    Cell& cell = *board->cellAt(1, 1);
    // Covers a new value, the same value set again and a return to an earlier one.
    const int values[] = {2, 4, 4, 16, 2};
    for (int value : values) {
        cell.setTarget(value);
        EXPECT_EQ(cell.findChildrenByName("target", false).size(), 1u) << value;
        EXPECT_EQ(cell.target(), value);
    }
    // -1 takes the target away, marker included.
    cell.setTarget(-1);
    EXPECT_TRUE(cell.findChildrenByName("target", false).empty());
    EXPECT_FALSE(cell.hasTarget());
}

TEST_F(BoardModel, FillingFromTheLevelTwiceRebuildsPiecesAndTargetsAndKeepsBlocks) {
    Level& level = emptyLevel(4, false);
    // (9, 0) lies off the 4 x 4 board and is skipped, like the piece at x = -1 below.
    level.blockedCells() = {{1, 1}, {9, 0}};
    TargetState target;
    target.x = 2;
    target.y = 0;
    target.value = 16;
    level.targets() = {target};
    PieceState crated;
    crated.x = 0;
    crated.y = 3;
    crated.value = 4;
    crated.crated = true;
    PieceState outside = crated;
    outside.x = -1;
    level.pieces() = {crated, outside};
    enter(std::make_shared<Board>(&level));
    const std::vector<std::string> expected = {"_ _ _ _", "_ X _ _", "_ _ _ _", "4c _ _ _"};
    EXPECT_EQ(rows(), expected);
    EXPECT_EQ(board->cellAt(2, 0)->target(), 16);
    // The stray 2 gives the second fill something to clear away; a fill that only added pieces
    // would leave it in the rows.
    board->cellAt(2, 0)->setPiece(board->createPiece(2));
    board->setupLevel();
    EXPECT_EQ(rows(), expected);
    EXPECT_EQ(board->cellAt(2, 0)->findChildrenByName("target", false).size(), 1u);
}

} // namespace
} // namespace board_test
