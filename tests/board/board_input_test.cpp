#include "BoardFixture.h"

#include "core/EventManager.h"

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace board_test {
namespace {

// A 4×4 board of cells 250 units wide, driven through the scene's pointer routing as the window
// drives it. The lone 2 in the second row shows which way a drag moved it.
class BoardInput : public BoardFixture {
protected:
    void SetUp() override {
        levelBoard(4);
        lay(loneTwo);
        // The hit tests use the matrices that a frame's drawing computes.
        scene->render();
    }

    void press(glm::vec2 point) { scene->pointerDown(point); }
    void release(glm::vec2 point) { scene->pointerUp(point); }
    void moveTo(glm::vec2 point) { scene->pointerMove(point); }

    const std::vector<std::string> loneTwo{"_ _ _ _", "_ 2 _ _", "_ _ _ _", "_ _ _ _"};
    const std::vector<std::string> movedLeft{"_ _ _ _", "2 _ _ _", "_ _ _ _", "_ _ _ _"};
    const std::vector<std::string> movedRight{"_ _ _ _", "_ _ _ 2", "_ _ _ _", "_ _ _ _"};
    const std::vector<std::string> movedUp{"_ 2 _ _", "_ _ _ _", "_ _ _ _", "_ _ _ _"};
    const std::vector<std::string> movedDown{"_ _ _ _", "_ _ _ _", "_ _ _ _", "_ 2 _ _"};
    const glm::vec2 start{400.0f, 400.0f};
};

struct DragCase {
    const char* name;
    glm::vec2 drag;
    // "none", "left", "right", "up" or "down".
    const char* move;
};

void PrintTo(const DragCase& c, std::ostream* out) {
    *out << c.name;
}

class BoardDrag : public BoardInput, public testing::WithParamInterface<DragCase> {
protected:
    std::vector<std::string> expectedRows(const std::string& move) const {
        if (move == "left")
            return movedLeft;
        if (move == "right")
            return movedRight;
        if (move == "up")
            return movedUp;
        if (move == "down")
            return movedDown;
        return loneTwo;
    }
};

// The move fires while the pointer is still held, as soon as it is more than 50 units from the press.
TEST_P(BoardDrag, MovesAlongTheLongerAxisOnceMoreThan50UnitsFromThePress) {
    const DragCase& c = GetParam();
    press(start);
    moveTo(start + c.drag);
    settle();
    EXPECT_EQ(rows(), expectedRows(c.move)) << c.name;
    EXPECT_EQ(board->getMovesMade(), std::string(c.move) == "none" ? 0 : 1) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Cases, BoardDrag,
                         testing::Values(DragCase{"exactly 50 to the right", {50.0f, 0.0f}, "none"},
                                         DragCase{"50.5 to the right", {50.5f, 0.0f}, "right"},
                                         DragCase{"exactly 50 upwards", {0.0f, -50.0f}, "none"},
                                         DragCase{"50.5 to the left", {-50.5f, 0.0f}, "left"},
                                         DragCase{"exactly 50 on a slant", {30.0f, 40.0f}, "none"},
                                         DragCase{"50.5 on a slant", {30.3f, 40.4f}, "down"},
                                         DragCase{"a tie towards the top", {40.0f, -40.0f}, "up"},
                                         DragCase{"a tie towards the bottom", {40.0f, 40.0f}, "down"},
                                         DragCase{"mostly left", {-60.0f, 10.0f}, "left"},
                                         DragCase{"mostly right, a little up", {70.0f, -69.0f}, "right"},
                                         DragCase{"straight up", {0.0f, -51.0f}, "up"}),
                         [](const testing::TestParamInfo<DragCase>& info) {
                             return "Case" + std::to_string(info.index);
                         });

TEST_F(BoardInput, OnePressMakesOneMoveAndAShortPressNone) {
    press(start);
    moveTo(start + glm::vec2(20.0f, 10.0f));
    release(start + glm::vec2(20.0f, 10.0f));
    settle();
    EXPECT_EQ(rows(), loneTwo) << "a press without a long enough drag";

    press(start);
    moveTo(start + glm::vec2(-60.0f, 0.0f));
    settle();
    EXPECT_EQ(rows(), movedLeft);
    // Still held: going on to the far side and back makes no second move.
    moveTo(start + glm::vec2(300.0f, 0.0f));
    moveTo(start + glm::vec2(0.0f, 300.0f));
    settle();
    EXPECT_EQ(rows(), movedLeft);
    EXPECT_EQ(board->getMovesMade(), 1);

    press(start);
    moveTo(start + glm::vec2(0.0f, 60.0f));
    settle();
    EXPECT_EQ(rows(), (std::vector<std::string>{"_ _ _ _", "_ _ _ _", "_ _ _ _", "2 _ _ _"}));
}

struct RefusalCase {
    const char* name;
    std::function<void(Board&)> refuse;
};

void PrintTo(const RefusalCase& c, std::ostream* out) {
    *out << c.name;
}

class BoardRefusesPointer : public BoardInput, public testing::WithParamInterface<RefusalCase> {};

TEST_P(BoardRefusesPointer, RecordsNoPressAndMovesNothing) {
    const RefusalCase& c = GetParam();
    c.refuse(*board);
    press(start);
    EXPECT_FALSE(board->pressed) << c.name;
    moveTo(start + glm::vec2(100.0f, 0.0f));
    // Nor does a press recorded before.
    board->pressed = true;
    board->pressPosition = start;
    moveTo(start + glm::vec2(0.0f, 100.0f));
    settle();
    EXPECT_EQ(rows(), loneTwo) << c.name;
    EXPECT_EQ(board->getMovesMade(), 0) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BoardRefusesPointer,
    testing::Values(RefusalCase{"input locked", [](Board& board) { board.pause(); }},
                    RefusalCase{"hammer mode", [](Board& board) { board.hammerMode = true; }}),
    [](const testing::TestParamInfo<RefusalCase>& info) { return "Case" + std::to_string(info.index); });

enum class Ending { OutOfMoves, OutOfMovesUndone, Stuck, WonAfterASecondChance };

struct LostGameCase {
    const char* name;
    Ending ending;
    // The pop-up a drag brings back; "" when none comes.
    const char* state;
};

void PrintTo(const LostGameCase& c, std::ostream* out) {
    *out << c.name;
}

class BoardDragOnALostGame : public BoardInput, public testing::WithParamInterface<LostGameCase> {
protected:
    // The level's last move, to the left, and the loss it brings once it has settled; then the pop-up
    // closed again, as Escape closes it.
    void useTheLastMove() {
        level->setMovesLimit(board->getMovesMade() + 1);
        board->moveLeft();
        settle();
        ASSERT_TRUE(board->isGameOver());
        ASSERT_EQ(scene->getCurrentState(), "lose_no_turns");
        scene->popState();
    }

    void end(Ending ending) {
        switch (ending) {
        case Ending::OutOfMoves:
            useTheLastMove();
            break;
        case Ending::OutOfMovesUndone:
            useTheLastMove();
            ASSERT_TRUE(board->undo());
            ASSERT_FALSE(board->isGameOver());
            ASSERT_EQ(counter("movesLeft"), 0);
            break;
        case Ending::Stuck:
            lay({"2 4 2 4", "4 2 4 2", "2 4 2 4", "4 2 4 2"});
            board->moveLeft();
            ASSERT_EQ(scene->getCurrentState(), "lose");
            scene->popState();
            break;
        case Ending::WonAfterASecondChance:
            useTheLastMove();
            board->addMoves(1);
            level->objectives().clear();
            board->checkEnd();
            ASSERT_EQ(scene->getCurrentState(), "win");
            // The screen's "continue" opens input on the won board.
            board->checkEnd();
            break;
        }
    }
};

// A drag on a lost board moves nothing, but never in silence: the loss's pop-up comes back over play,
// the offer of more moves where the moves are used up, also after an undo at the limit gave the board
// back. A won board shows no loss.
TEST_P(BoardDragOnALostGame, MovesNothingAndBringsTheLossPopupBack) {
    const LostGameCase& c = GetParam();
    end(c.ending);
    const std::vector<std::string> before = rows();
    const int64_t moves = board->getMovesMade();
    const size_t reported = EventRecorder::instance().events.size();
    const std::string shown = scene->getCurrentState();
    press(start);
    moveTo(start + glm::vec2(0.0f, 100.0f));
    settle();
    EXPECT_EQ(rows(), before);
    EXPECT_EQ(board->getMovesMade(), moves);
    EXPECT_TRUE(board->isGameOver());
    // The loss was told once, when it came.
    EXPECT_EQ(EventRecorder::instance().events.size(), reported);
    if (*c.state) {
        EXPECT_EQ(scene->getCurrentState(), c.state);
        EXPECT_EQ(scene->getStateStack(), std::vector<std::string>{"default"});
    } else {
        EXPECT_EQ(scene->getCurrentState(), shown);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BoardDragOnALostGame,
    testing::Values(LostGameCase{"out of moves", Ending::OutOfMoves, "lose_no_turns"},
                    LostGameCase{"out of moves, the last move undone", Ending::OutOfMovesUndone,
                                 "lose_no_turns"},
                    LostGameCase{"stuck", Ending::Stuck, "lose"},
                    LostGameCase{"won after a second chance", Ending::WonAfterASecondChance, ""}),
    [](const testing::TestParamInfo<LostGameCase>& info) { return "Case" + std::to_string(info.index); });

TEST_F(BoardInput, APressOutlivesAReleaseDuringTheLockOfAnotherMove) {
    press(start);
    board->moveUp();
    release(start);
    settle();
    EXPECT_EQ(rows(), movedUp);
    // Input is open again and the press still stands: a pointer that merely passes (no button held)
    // far enough from it makes a move.
    moveTo(start + glm::vec2(0.0f, 120.0f));
    settle();
    EXPECT_EQ(rows(), (std::vector<std::string>{"_ _ _ _", "_ _ _ _", "_ _ _ _", "_ 2 _ _"}));
    EXPECT_EQ(board->getMovesMade(), 2);
}

TEST_F(BoardInput, CellsAndPiecesHearNothingOfTheBoardsPointer) {
    int heard = 0;
    for (Cell* cell : board->cells) {
        for (const std::type_info* type :
             {&typeid(tarn::MouseDownEvent), &typeid(tarn::MouseUpEvent), &typeid(tarn::MouseMoveEvent)}) {
            tarn::EventManager::instance().addCallback(cell, *type, [&heard](tarn::Event*) { ++heard; });
        }
    }
    const glm::vec2 overTheTwo(375.0f, 375.0f);
    press(overTheTwo);
    moveTo(overTheTwo + glm::vec2(10.0f, 0.0f));
    release(overTheTwo);
    tarn::EventManager::instance().dispatch();
    EXPECT_EQ(heard, 0);
}

} // namespace
} // namespace board_test
