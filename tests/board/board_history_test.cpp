#include "BoardFixture.h"

namespace board_test {
namespace {

class BoardHistory : public PlayerBoardFixture {};

// Undo gives back every count the undone move made, so that a crate or a pair it restores counts once
// when it is broken or joined again; only the move stays counted against the limit.
TEST_F(BoardHistory, UndoGivesBackTheBoardAndItsCountsButNotTheMoveCount) {
    Level& goals = emptyLevel(4, false);
    goals.objectives().clear();
    for (const char* type : {"crates", "yinyang"}) {
        Level::Objective two;
        two.type = type;
        two.count = 2;
        goals.objectives().push_back(two);
    }
    enter(std::make_shared<Board>(&goals));
    addObjectiveEntries({"obj_broken_crates", "obj_yinyang"});
    lay({"2 2 _ _", "4c _ _ _", "Y N _ _"});
    const std::vector<std::string> before = rows();
    board->moveLeft();
    settle();
    // The move merged the 2s and the yin and yang, and broke the crate beside the merged 4.
    ASSERT_EQ(rows(), (std::vector<std::string>{"4 _ _ _", "4 _ _ _", "_ _ _ _", "_ _ _ _"}));
    ASSERT_EQ(counter("broken_crates"), 1);
    ASSERT_EQ(counter("yinyang"), 1);
    ASSERT_EQ(text("obj_broken_crates"), "1");
    ASSERT_EQ(board->getHistory().size(), 1u);

    EXPECT_TRUE(board->undo());
    EXPECT_EQ(rows(), before);
    EXPECT_EQ(counter("score"), 0);
    EXPECT_TRUE(board->getMadePieces().empty());
    EXPECT_EQ(counter("broken_crates"), 0);
    EXPECT_EQ(counter("yinyang"), 0);
    EXPECT_EQ(text("obj_broken_crates"), "2");
    EXPECT_EQ(text("obj_yinyang"), "2");
    EXPECT_TRUE(board->getHistory().empty());
    EXPECT_EQ(effectsPlayed("undo"), 1);
    EXPECT_EQ(count("secondthoughts"), 1);
    // Kept on purpose: an undone move stays counted.
    EXPECT_EQ(board->getMovesMade(), 1);

    // The same move again breaks the same crate and joins the same pair: each counts once, and the
    // goals of two are not met.
    board->moveLeft();
    settle();
    EXPECT_EQ(counter("broken_crates"), 1);
    EXPECT_EQ(counter("yinyang"), 1);
    EXPECT_FALSE(board->isGameOver());

    // Nothing left to undo but that move: then nothing happens, not even the effect or the achievement.
    EXPECT_TRUE(board->undo());
    EXPECT_FALSE(board->canUndo());
    EXPECT_FALSE(board->undo());
    EXPECT_EQ(rows(), before);
    EXPECT_EQ(effectsPlayed("undo"), 2);
    EXPECT_EQ(count("secondthoughts"), 2);
}

TEST_F(BoardHistory, UndoAfterALostGamePlaysOn) {
    levelBoard(2);
    lay({"2 _", "4 8"});
    board->moveRight();
    settle();
    lay({"2 4", "4 8"});
    board->moveLeft();
    ASSERT_TRUE(board->isGameOver());
    EXPECT_TRUE(board->undo());
    EXPECT_FALSE(board->isGameOver());
    EXPECT_EQ(rows(), (std::vector<std::string>{"2 _", "4 8"}));
    board->moveRight();
    EXPECT_EQ(rows()[0], "_ 2");
}

TEST_F(BoardHistory, UndoIsRefusedWhileAMoveSettles) {
    levelBoard(4, true);
    lay({"2 2 _ _"});
    board->moveLeft();
    // Within the slide, between the spawn and the end of the move, and just before input reopens.
    float now = 0.0f;
    for (float at : {0.05f, 0.12f, 0.19f}) {
        SCOPED_TRACE(at);
        advance(at - now, 0.01f);
        now = at;
        EXPECT_FALSE(board->canUndo());
        EXPECT_FALSE(board->undo());
        EXPECT_EQ(board->getHistory().size(), 1u);
        EXPECT_EQ(counter("score"), 4);
    }
    settle();
    // The move completed as decided: the merged 4 and one spawned piece, and input open.
    EXPECT_EQ(tokenOf(*board->cellAt(0, 0)), "4");
    EXPECT_EQ(pieceCount(), 2);
    EXPECT_FALSE(board->inputLocked);
    EXPECT_EQ(count("secondthoughts"), 0);
    // Once settled the move can be undone, and no step of it acts on the restored board.
    EXPECT_TRUE(board->undo());
    settle();
    EXPECT_EQ(rows()[0], "2 2 _ _");
    EXPECT_EQ(pieceCount(), 2);
    EXPECT_EQ(counter("score"), 0);
}

TEST_F(BoardHistory, AContinueFromOutsideDoesNotReopenInputBeforeTheMoveHasSettled) {
    levelBoard(4, true);
    lay({"2 2 _ _"});
    board->moveLeft();
    advance(0.05f, 0.01f);
    // The screen's "continue" while the merge still slides.
    board->checkEnd();
    EXPECT_TRUE(board->inputLocked);
    board->moveRight();
    EXPECT_EQ(board->getMovesMade(), 1);
    advance(0.14f, 0.01f);
    EXPECT_TRUE(board->inputLocked);
    EXPECT_EQ(pieceCount(), 2);
    advance(0.02f, 0.01f);
    EXPECT_FALSE(board->inputLocked);
    EXPECT_EQ(tokenOf(*board->cellAt(0, 0)), "4");
    // Settled, a continue reopens input as always (here after a pause).
    board->pause();
    EXPECT_TRUE(board->inputLocked);
    board->checkEnd();
    EXPECT_FALSE(board->inputLocked);
}

TEST_F(BoardHistory, ARestartKeepsTheUndoHistory) {
    levelBoard(4);
    lay({"2 _ _ _"});
    board->moveRight();
    settle();
    board->startGame();
    ASSERT_EQ(board->getHistory().size(), 1u);
    EXPECT_TRUE(board->undo());
    EXPECT_EQ(rows()[0], "2 _ _ _");
}

// The history keeps the latest moves: a move drops the oldest snapshot once the history is full, and
// only a move that moved something, since one that moved nothing gives its own snapshot back.
TEST_F(BoardHistory, AFullHistoryDropsItsOldestOnlyForAMoveThatMoved) {
    levelBoard(4);
    lay({"2 _ _ _"});
    for (size_t i = 0; i < Board::kHistoryLimit; ++i) {
        // Each snapshot told apart by its score.
        tarn::getDataSource("score")->setValue(tarn::Value(static_cast<long long>(i)));
        board->takeSnapshot();
    }
    const auto scores = [this] {
        std::vector<int64_t> kept;
        for (const BoardSnapshot& snapshot : board->getHistory()) {
            kept.push_back(snapshot.getScore());
        }
        return kept;
    };
    std::vector<int64_t> expected = scores();
    board->moveLeft();
    settle();
    EXPECT_EQ(scores(), expected) << "a move that moved nothing";
    tarn::getDataSource("score")->setValue(tarn::Value(99LL));
    board->moveRight();
    settle();
    expected.erase(expected.begin());
    expected.push_back(99);
    EXPECT_EQ(scores(), expected) << "a move that moved";
    ASSERT_EQ(board->getHistory().size(), Board::kHistoryLimit);
    EXPECT_TRUE(board->undo());
    EXPECT_EQ(rows()[0], "2 _ _ _");
}

TEST_F(BoardHistory, UndoBringsObjectiveEntriesBackWithoutEffects) {
    Level& goals = emptyLevel(4, false);
    goals.objectives().clear();
    Level::Objective eights;
    eights.type = "pieces";
    eights.pieceValue = 8;
    eights.count = 1;
    goals.objectives().push_back(eights);
    Level::Objective score;
    score.type = "score";
    score.count = 1000;
    goals.objectives().push_back(score);
    enter(std::make_shared<Board>(&goals));
    addObjectiveEntries({"obj_value_8", "obj_score"});
    lay({"4 4 _ _"});
    board->moveLeft();
    settle();
    ASSERT_EQ(entryState("obj_value_8"), "complete");
    ASSERT_EQ(effectsPlayed("objective_complete"), 1);
    const int scoreSteps = effectsPlayed("objective_step_score");

    EXPECT_TRUE(board->undo());
    // Nothing had been made before the move: the refresh walks the level's objectives.
    EXPECT_EQ(entryState("obj_value_8"), "default");
    EXPECT_EQ(text("obj_value_8"), "1");
    EXPECT_EQ(text("obj_score"), "1000");
    // The score entry is refreshed by the restored score, with its step effect; no completion effect.
    EXPECT_EQ(effectsPlayed("objective_step_score"), scoreSteps + 1);
    EXPECT_EQ(effectsPlayed("objective_complete"), 1);

    // Completed again: no second completion effect in this game.
    board->moveLeft();
    settle();
    EXPECT_EQ(entryState("obj_value_8"), "complete");
    EXPECT_EQ(effectsPlayed("objective_complete"), 1);
}

TEST_F(BoardHistory, ASnapshotWritesAndReadsItsDictionary) {
    BoardSnapshot::Contents recorded;
    PieceState piece;
    piece.x = 1;
    piece.y = 2;
    piece.value = 8;
    piece.crated = true;
    recorded.pieces.push_back(piece);
    PieceState nothing;
    nothing.value = 0;
    recorded.pieces.push_back(nothing);
    PieceState lock;
    lock.x = 5;
    lock.y = 0;
    lock.value = Piece::kLock;
    lock.locked = true;
    lock.iced = true;
    recorded.pieces.push_back(lock);
    TargetState target;
    target.x = 3;
    target.y = 0;
    target.value = 64;
    recorded.targets.push_back(target);
    recorded.madePieces = {{2, 5}, {16, 1}};
    recorded.score = 5000000000LL;
    recorded.brokenCrates = 3;
    recorded.yinyang = 1;
    const BoardSnapshot snapshot(recorded);

    const tarn::Value written = snapshot.saveToValue();
    // Value 0 is no piece; the pieces and the made pieces are written as text.
    EXPECT_EQ(written.get("ps").toString(), "1,2,8c 5,0,-2lf");
    EXPECT_EQ(written.get("ds").toString(), "2:5 16:1");
    const BoardSnapshot read = BoardSnapshot::loadFromValue(written);
    ASSERT_EQ(read.getPieces().size(), 2u);
    EXPECT_EQ(read.getPieces()[0].x, 1);
    EXPECT_EQ(read.getPieces()[0].y, 2);
    EXPECT_EQ(read.getPieces()[0].value, 8);
    EXPECT_TRUE(read.getPieces()[0].crated);
    EXPECT_FALSE(read.getPieces()[0].locked);
    EXPECT_FALSE(read.getPieces()[0].iced);
    EXPECT_EQ(read.getPieces()[1].x, 5);
    EXPECT_EQ(read.getPieces()[1].value, Piece::kLock);
    EXPECT_TRUE(read.getPieces()[1].locked && read.getPieces()[1].iced);
    EXPECT_FALSE(read.getPieces()[1].crated);
    ASSERT_EQ(read.getTargets().size(), 1u);
    EXPECT_EQ(read.getTargets()[0].value, 64);
    EXPECT_EQ(read.getMadePieces(), snapshot.getMadePieces());
    EXPECT_EQ(read.getScore(), 5000000000LL);
    EXPECT_EQ(read.getBrokenCrates(), std::optional<int64_t>(3));
    EXPECT_EQ(read.getYinyang(), std::optional<int64_t>(1));

    // A snapshot of a game saved before the counts were recorded: score 0 and no counts, which a
    // restore leaves as they are.
    tarn::Value older = written;
    for (const char* key : {"score", "broken_crates", "yinyang"}) {
        older.erase(key);
    }
    const BoardSnapshot old = BoardSnapshot::loadFromValue(older);
    EXPECT_EQ(old.getScore(), 0);
    EXPECT_FALSE(old.getBrokenCrates().has_value());
    EXPECT_FALSE(old.getYinyang().has_value());
    levelBoard(4);
    tarn::getDataSource("broken_crates")->setValue(tarn::Value(4));
    tarn::getDataSource("yinyang")->setValue(tarn::Value(2));
    board->restoreSnapshot(old);
    EXPECT_EQ(counter("broken_crates"), 4);
    EXPECT_EQ(counter("yinyang"), 2);
    EXPECT_EQ(tokenOf(*board->cellAt(1, 2)), "8c");
    board->restoreSnapshot(read);
    EXPECT_EQ(counter("broken_crates"), 3);
    EXPECT_EQ(counter("yinyang"), 1);
}

} // namespace
} // namespace board_test
