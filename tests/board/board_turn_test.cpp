#include "BoardFixture.h"

#include "actions/ActionManager.h"

namespace board_test {
namespace {

class BoardTurn : public BoardFixture {
protected:
    // Pieces that are the board's own children: merges still sliding.
    int slidingMerges() const {
        int count = 0;
        for (const auto& child : board->getChildren()) {
            count += std::dynamic_pointer_cast<Piece>(child) ? 1 : 0;
        }
        return count;
    }
};

TEST_F(BoardTurn, AMoveSettlesInStepsOnItsOwnClock) {
    levelBoard(4, true);
    lay({"2 2 _ _"});
    board->moveLeft();
    // At once: the merge is decided and scored, the move is counted and input is locked.
    EXPECT_EQ(counter("score"), 4);
    EXPECT_EQ(counter("moves"), 1);
    EXPECT_TRUE(board->inputLocked);
    EXPECT_EQ(slidingMerges(), 1);
    struct Step {
        float until;
        const char* mergeCell;
        int pieces;
        bool locked;
    };
    const Step steps[] = {
        {0.09f, "2", 1, true}, {0.11f, "4", 1, true}, {0.14f, "4", 1, true},
        {0.16f, "4", 2, true}, {0.19f, "4", 2, true}, {0.21f, "4", 2, false},
    };
    float now = 0.0f;
    for (const Step& step : steps) {
        advance(step.until - now, 0.01f);
        now = step.until;
        SCOPED_TRACE(testing::Message() << "at " << now << " s");
        EXPECT_EQ(tokenOf(*board->cellAt(0, 0)), step.mergeCell);
        EXPECT_EQ(pieceCount(), step.pieces);
        EXPECT_EQ(board->inputLocked, step.locked);
    }
    EXPECT_EQ(slidingMerges(), 0);
}

TEST_F(BoardTurn, OneLongFrameRunsEveryStepOfTheMove) {
    levelBoard(4, true);
    lay({"2 2 _ _"});
    board->moveLeft();
    advance(0.5f, 0.5f);
    EXPECT_EQ(tokenOf(*board->cellAt(0, 0)), "4");
    EXPECT_EQ(pieceCount(), 2);
    EXPECT_EQ(slidingMerges(), 0);
    EXPECT_FALSE(board->inputLocked);
}

TEST_F(BoardTurn, AMoveIsRefusedUntilThePreviousOneHasSettled) {
    for (float wait : {0.19f, 0.21f}) {
        SCOPED_TRACE(testing::Message() << "second move after " << wait << " s");
        levelBoard(4);
        lay({"2 _ _ _", "_ _ _ 4"});
        board->moveRight();
        advance(wait, 0.01f);
        const std::vector<std::string> before = rows();
        board->moveLeft();
        const bool accepted = wait > 0.2f;
        EXPECT_EQ(board->getHistory().size(), accepted ? 2u : 1u);
        EXPECT_EQ(board->getMovesMade(), accepted ? 2 : 1);
        EXPECT_EQ(rows() != before, accepted);
    }
}

TEST_F(BoardTurn, APendingMergeActsOnlyOnThePieceItCaptured) {
    // While the moving 2 slides, its merge cell changes under it.
    struct Case {
        const char* what;
        void (*change)(Board& board, Cell& cell);
        const char* after;
    };
    const Case cases[] = {
        {"struck by the hammer", [](Board&, Cell& cell) { cell.hit(); }, "_"},
        {"given another piece", [](Board& board, Cell& cell) { cell.setPiece(board.createPiece(2)); }, "2"},
        {"emptied", [](Board&, Cell& cell) { cell.setPiece(nullptr); }, "_"},
    };
    for (const Case& change : cases) {
        SCOPED_TRACE(change.what);
        levelBoard(4);
        lay({"2 2 _ _"});
        board->moveLeft();
        advance(0.05f);
        change.change(*board, *board->cellAt(0, 0));
        settle();
        EXPECT_EQ(tokenOf(*board->cellAt(0, 0)), change.after);
        EXPECT_EQ(slidingMerges(), 0) << "the moving piece is gone";
        EXPECT_EQ(effectsPlayed("merge"), 0);
    }
}

TEST_F(BoardTurn, StartingAGameCancelsWhatThePreviousGameLeftRunning) {
    levelBoard(4, true);
    lay({"2 2 _ _", "_ 4 _ 4"});
    board->moveLeft();
    advance(0.05f);
    board->startGame();
    EXPECT_EQ(slidingMerges(), 0);
    EXPECT_EQ(pieceCount(), 2) << "the new game's two pieces";
    const std::vector<std::string> started = rows();
    board->pause();
    settle();
    // No spawn, merge or unlock of the old move reaches the new game.
    EXPECT_EQ(rows(), started);
    EXPECT_TRUE(board->inputLocked);
    EXPECT_EQ(counter("score"), 0);
    EXPECT_EQ(board->getMovesMade(), 0);
    EXPECT_FALSE(tarn::ActionManager::instance()->hasAction(board.get()));
}

TEST_F(BoardTurn, StartingAGameResetsTheCountersButKeepsTheHistory) {
    levelBoard(4, true);
    lay({"2 2 _ _"});
    board->moveLeft();
    settle();
    board->addMoves(3);
    ASSERT_EQ(board->getHistory().size(), 1u);
    board->startGame();
    EXPECT_EQ(board->getHistory().size(), 1u);
    EXPECT_EQ(board->getMovesMade(), 0);
    EXPECT_EQ(board->getAddedMoves(), 0);
    EXPECT_TRUE(board->getMadePieces().empty());
    EXPECT_EQ(counter("score"), 0);
    EXPECT_EQ(counter("moves"), 0);
    EXPECT_EQ(pieceCount(), 2);
    EXPECT_FALSE(board->inputLocked);
    EXPECT_FALSE(board->isGameOver());
}

TEST_F(BoardTurn, TheLastAllowedMoveSpawnsNothingAndIsLostOnceItHasSettled) {
    Level& level = emptyLevel(4, true);
    level.setMovesLimit(2);
    enter(std::make_shared<Board>(&level));
    lay({"2 _ _ _"});
    board->moveRight();
    EXPECT_EQ(counter("movesLeft"), 1);
    settle();
    ASSERT_EQ(pieceCount(), 2);
    board->moveLeft();
    EXPECT_FALSE(board->isGameOver());
    EXPECT_EQ(counter("movesLeft"), 0);
    settle();
    EXPECT_TRUE(board->isGameOver());
    EXPECT_EQ(pieceCount(), 2);
    EXPECT_FALSE(board->inputLocked);
    // The second chance: more moves and play goes on.
    board->addMoves(2);
    EXPECT_FALSE(board->isGameOver());
    EXPECT_EQ(counter("movesLeft"), 2);
}

// What a second chance adds is what "movesLeft" gains, also for a game whose moves passed the limit
// (a stored game resumed on a level file whose limit was lowered since), which showed 0.
TEST_F(BoardTurn, ASecondChanceShowsExactlyTheMovesItAdds) {
    Level& level = emptyLevel(4, false);
    level.setMovesLimit(10);
    enter(std::make_shared<Board>(&level));
    lay({"2 _ _ _"});
    for (int64_t made : {4, 10, 13}) {
        SCOPED_TRACE(made);
        resumeWithMoves(made);
        const int64_t before = counter("movesLeft");
        board->addMoves(5);
        EXPECT_EQ(counter("movesLeft"), before + 5);
    }
}

TEST_F(BoardTurn, ABoardThatTheSpawnLeavesStuckIsLostWhenTheMoveSettles) {
    levelBoard(2, true);
    lay({"4 _", "4 8"});
    board->moveRight();
    EXPECT_FALSE(board->isGameOver());
    settle();
    // The only free cell got the spawned 2.
    EXPECT_EQ(rows(), (std::vector<std::string>{"2 4", "4 8"}));
    EXPECT_TRUE(board->isGameOver());
}

// The board is judged once the move's one new piece is placed, whatever the move merged and where: a
// board that the spawn leaves stuck is lost when the move settles, never at the next key, and one that
// still has a move goes on. The spawns are bad pieces, which never merge.
TEST_F(BoardTurn, ASwipeEndsWithOneSpawnAndIsJudgedAfterIt) {
    struct Case {
        const char* name;
        std::vector<std::string> rows;
        bool target;
        int pieces;
        bool lost;
    };
    const Case cases[] = {
        {"a merge on a target, two cells left free", {"2 2", "_ 8"}, true, 3, false},
        {"a merge on a target, one cell left free", {"2 2", "8 4"}, true, 4, true},
        {"a merge elsewhere, one cell left free", {"2 2", "8 4"}, false, 4, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Level& bad = emptyLevel(2, true);
        Level::SpawnEntry entry;
        entry.pieceValue = Piece::kBad;
        entry.probability = 1.0f;
        bad.spawns() = {entry};
        enter(std::make_shared<Board>(&bad));
        lay(c.rows);
        if (c.target) {
            board->cellAt(0, 0)->setTarget(16);
        }
        board->moveLeft();
        settle();
        // Time enough for any later step of the move.
        advance(1.0f);
        EXPECT_EQ(pieceCount(), c.pieces);
        EXPECT_EQ(board->getMovesMade(), 1);
        EXPECT_EQ(board->isGameOver(), c.lost);
        EXPECT_EQ(board->isStuck(), c.lost);
    }
}

TEST_F(BoardTurn, AMoveThatMovesNothingOnAStuckBoardLosesTheGame) {
    levelBoard(2, true);
    lay({"2 4", "4 8"});
    board->moveLeft();
    EXPECT_TRUE(board->isGameOver());
    EXPECT_EQ(effectsPlayed("no_move"), 1);
    EXPECT_TRUE(board->getHistory().empty());
    // A lost game refuses moves.
    lay({"2 _", "4 8"});
    board->moveRight();
    EXPECT_EQ(rows()[0], "2 _");
}

TEST_F(BoardTurn, AMergingPieceStartsWhereItStoodOnAMovedAndScaledBoard) {
    levelBoard(4);
    board->setPosition(glm::vec2(100.0f, 40.0f));
    board->setScale(glm::vec2(0.5f, 0.5f));
    lay({"_ _ _ _", "_ _ 8 8"});
    const glm::vec3 home = board->cellAt(3, 1)->getPosition();
    board->moveLeft();
    ASSERT_EQ(slidingMerges(), 1);
    std::shared_ptr<tarn::Node> moving = board->getChildren().back();
    EXPECT_NEAR(moving->getPosition().x, home.x, 1e-3f);
    EXPECT_NEAR(moving->getPosition().y, home.y, 1e-3f);
    settle();
    EXPECT_EQ(rows()[1], "16 _ _ _");
}

TEST_F(BoardTurn, PlayTimeRunsOncePerFrameWhileTheGameLasts) {
    levelBoard(4);
    // Entering the stage again must not count the time twice.
    board->exitStage();
    board->enterStage();
    advance(0.5f);
    EXPECT_NEAR(board->playTime, 0.5f, 1e-4f);
    // Lost: no move is left.
    lay({"2 4 2 4", "4 2 4 2", "2 4 2 4", "4 2 4 2"});
    board->onLoseStuck();
    ASSERT_TRUE(board->isGameOver());
    advance(0.5f);
    EXPECT_NEAR(board->playTime, 0.5f, 1e-4f);
}

} // namespace
} // namespace board_test
