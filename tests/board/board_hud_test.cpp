/*
 * Checks how a board's goal progress reaches its HUD entries: the text of what is still missing,
 * the default or complete state, the effects, and the win that may follow. Most tests build their
 * board with hudBoard, which puts goals and targets in the level before the board is constructed
 * and adds the entries once it is entered. Two tests build the board by hand, to go without the
 * entries or without a level. Progress is then reported through the board's own calls and read
 * back by entry name.
 */
#include "BoardFixture.h"

#include <functional>

namespace board_test {
namespace {

class BoardHud : public PlayerBoardFixture {
protected:
    // A level with these goals and the HUD entries the game screen builds for them.
    void hudBoard(const std::vector<Level::Objective>& goals, const std::vector<TargetState>& targets = {}) {
        Level& goalLevel = emptyLevel(4, false);
        goalLevel.objectives() = goals;
        goalLevel.targets() = targets;
        enter(std::make_shared<Board>(&goalLevel));
        addObjectiveEntries(
            {"obj_value_8", "obj_score", "obj_broken_crates", "obj_yinyang", "obj_target_16"});
    }
};

TEST_F(BoardHud, EachEntryShowsWhatIsStillMissing) {
    struct Case {
        const char* what;
        Level::Objective objective;
        std::function<void(Board&)> progress;
        const char* entry;
        const char* text;
        const char* state;
    };
    // The score text stops at 0 (1200 of 1000 reads 0), while a piece count runs on below it: 3 -
    // 4 gives -1. Both count as complete.
    const Case cases[] = {
        {"score 900 of 1000", objective("score", 0, 1000), [](Board& b) { b.setScore(900); }, "obj_score",
         "100", "default"},
        {"score past its goal reads 0", objective("score", 0, 1000), [](Board& b) { b.setScore(1200); },
         "obj_score", "0", "complete"},
        {"four 8s of three", objective("pieces", 8, 3),
         [](Board& b) {
             for (int i = 0; i < 4; ++i) {
                 b.countMadePiece(8);
             }
         },
         "obj_value_8", "-1", "complete"},
        {"one 8 of three", objective("pieces", 8, 3), [](Board& b) { b.countMadePiece(8); }, "obj_value_8",
         "2", "default"},
        {"one crate of three", objective("crates", 0, 3), [](Board& b) { b.onCrateBroken(); },
         "obj_broken_crates", "2", "default"},
        {"two joins of two", objective("yinyang", 0, 2),
         [](Board& b) {
             b.onYinYangMerged();
             b.onYinYangMerged();
         },
         "obj_yinyang", "0", "complete"},
    };
    // Every case gets a new board, so no score or count carries over from the one before.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A goal no case reaches keeps the game from being won.
        hudBoard({c.objective, objective("score", 0, 1 << 30)});
        c.progress(*board);
        EXPECT_EQ(text(c.entry), c.text);
        EXPECT_EQ(entryState(c.entry), c.state);
    }
}

TEST_F(BoardHud, ACompletedEntryCelebratesOnceAndRunsTheObjectiveTestEachTime) {
    hudBoard({objective("pieces", 8, 3), objective("score", 0, 1 << 30)});
    board->countMadePiece(8);
    board->countMadePiece(8);
    EXPECT_EQ(effectsPlayed("objective_step"), 2);
    EXPECT_EQ(effectsPlayed("objective_complete"), 0);
    board->countMadePiece(8);
    EXPECT_EQ(entryState("obj_value_8"), "complete");
    EXPECT_EQ(effectsPlayed("objective_complete"), 1);
    board->countMadePiece(8);
    EXPECT_EQ(text("obj_value_8"), "-1");
    EXPECT_EQ(effectsPlayed("objective_complete"), 1);
    // The score goal of 1 << 30 is still unmet, so one completed entry does not end the game.
    EXPECT_FALSE(board->isGameOver());
    // With the other goal met too, the next refresh of the completed entry wins.
    board->level->objectives().pop_back();
    // This is the fifth 8 against a goal of three: an entry completed earlier still runs the
    // objective test when it is refreshed.
    board->countMadePiece(8);
    EXPECT_TRUE(board->isGameOver());
    // A new game may celebrate again.
    board->startGame();
    board->countMadePiece(8);
    board->countMadePiece(8);
    board->countMadePiece(8);
    // The effect count spans both games: one celebration before startGame() and one after it, when
    // three new pieces reach the goal again.
    EXPECT_EQ(effectsPlayed("objective_complete"), 2);
}

TEST_F(BoardHud, TargetEntriesFollowTheirCellsAndShareOneEntryPerValue) {
    TargetState first;
    first.x = 0;
    first.y = 0;
    first.value = 16;
    // The copy keeps y 0 and value 16, so the targets at (0, 0) and (3, 0) both feed
    // obj_target_16.
    TargetState second = first;
    second.x = 3;
    hudBoard({objective("score", 0, 1 << 30)}, {first, second});
    board->updateTargetObjectives(true);
    EXPECT_EQ(entryState("obj_target_16"), "default");
    lay({"16 _ _ 8"});
    board->updateTargetObjectives(true);
    // The first target is filled and cleared; the second still waits, and its state is the last one.
    EXPECT_FALSE(board->cellAt(0, 0)->hasTarget());
    EXPECT_EQ(tokenOf(*board->cellAt(0, 0)), "_");
    EXPECT_EQ(effectsPlayed("target"), 1);
    EXPECT_EQ(entryState("obj_target_16"), "default");
    lay({"_ _ _ 16"});
    // Passing false still completes the entry from the 16 at (3, 0) but plays no target effect, so
    // the count below stays at 1.
    board->updateTargetObjectives(false);
    EXPECT_EQ(entryState("obj_target_16"), "complete");
    EXPECT_EQ(effectsPlayed("target"), 1);
    // The refresh runs no objective test.
    EXPECT_FALSE(board->isGameOver());
}

TEST_F(BoardHud, ASceneWithoutTheEntriesStillGetsTheTexts) {
    Level& goalLevel = emptyLevel(4, false);
    goalLevel.objectives() = {objective("crates", 0, 4), objective("score", 0, 1 << 30)};
    enter(std::make_shared<Board>(&goalLevel));
    board->onCrateBroken();
    // 4 - 1 = 3 is written although no entry was added; only the step effect needs the entry.
    EXPECT_EQ(text("obj_broken_crates"), "3");
    EXPECT_EQ(effectsPlayed("objective_step"), 0);
}

TEST_F(BoardHud, AnEndlessBoardHasNoEntriesToUpdate) {
    enter(std::make_shared<Board>(4u));
    addObjectiveEntries({"obj_score"});
    // A marker text makes any write show: a board without a level has no goals, so a score of 5000
    // must leave it alone.
    tarn::getDataSource("obj_score")->setValue(tarn::Value("untouched"));
    board->setScore(5000);
    EXPECT_EQ(text("obj_score"), "untouched");
    EXPECT_EQ(entryState("obj_score"), "default");
}

} // namespace
} // namespace board_test
