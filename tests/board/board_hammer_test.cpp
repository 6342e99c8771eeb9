#include "BoardFixture.h"

#include "core/EventManager.h"
#include "core/TempFolder.h"
#include "scene/Button.h"
#include "services/Achievements.h"
#include "services/User.h"
#include "services/UserManager.h"

#include <cstdlib>
#include <ostream>
#include <string>
#include <typeinfo>
#include <vector>

namespace board_test {
namespace {

// A 4×4 level board (cells 250 units wide) with a selected player who holds three hammers. Clicks
// go through the scene's pointer routing and reach their listeners when a frame delivers the events.
class BoardHammer : public BoardFixture {
protected:
    void SetUp() override {
        const char* previous = std::getenv("XDG_DATA_HOME");
        previousDataHome = previous ? previous : "";
        ::setenv("XDG_DATA_HOME", folder.path.c_str(), 1);
        const std::string definitions = folder.file("achievements.plist");
        tarn_test::writeBytes(definitions, R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><array>
<dict><key>ID</key><string>explosive</string><key>count</key><integer>100</integer></dict>
<dict><key>ID</key><string>50crates</string><key>count</key><integer>50</integer></dict>
</array></plist>)");
        // Each service makes a process-wide other when it finds none: both exist before the player.
        players = std::make_unique<tarn::UserManager>();
        achievements = std::make_unique<tarn::Achievements>(definitions);
        players->addUser("Ann");
        hammers().setAmount(3);
        levelBoard(4);
        scene->render();
    }

    void TearDown() override {
        retire();
        achievements.reset();
        players.reset();
        ::setenv("XDG_DATA_HOME", previousDataHome.c_str(), 1);
    }

    tarn::User::ResourceCounter& hammers() {
        return players->getSelectedUser()->getResourceCounter("hammer");
    }

    int64_t explosive() { return achievements->getAchievement("explosive")->getCount(); }

    static glm::vec2 cellCentre(unsigned x, unsigned y) {
        return glm::vec2(x * 250.0f + 125.0f, y * 250.0f + 125.0f);
    }

    std::shared_ptr<tarn::Node> overlay() const { return board->findChild("buttons", false); }

    // Hammer mode on, with the overlay's matrices ready for hit tests.
    void enterHammerMode() {
        board->setHammerMode(true);
        scene->render();
    }

    // A click on the cell and the frame that follows: its events, then its actions.
    void click(unsigned x, unsigned y) {
        scene->pointerDown(cellCentre(x, y));
        scene->pointerUp(cellCentre(x, y));
        tarn::EventManager::instance().dispatch();
        advance(1.0f / 60.0f);
    }

    tarn_test::TempFolder folder;
    std::string previousDataHome;
    std::unique_ptr<tarn::UserManager> players;
    std::unique_ptr<tarn::Achievements> achievements;
};

TEST_F(BoardHammer, CoversEveryCellWithAButtonAndLocksInput) {
    lay({"2 4 _ _"});
    enterHammerMode();
    EXPECT_TRUE(board->hammerMode);
    EXPECT_TRUE(board->inputLocked);
    ASSERT_TRUE(overlay());
    EXPECT_EQ(overlay()->getSize(), board->getSize());
    const auto& buttons = overlay()->getChildren();
    ASSERT_EQ(buttons.size(), board->cells.size());
    for (size_t i = 0; i < buttons.size(); ++i) {
        ASSERT_NE(dynamic_cast<tarn::Button*>(buttons[i].get()), nullptr) << i;
        EXPECT_EQ(buttons[i]->getPosition(), board->cells[i]->getPosition()) << i;
        EXPECT_EQ(buttons[i]->getSize(), board->cells[i]->getSize()) << i;
        EXPECT_EQ(buttons[i]->getAnchor(), board->cells[i]->getAnchor()) << i;
    }
    // A drag over the buttons moves nothing and records no press.
    scene->pointerDown(cellCentre(1, 0));
    scene->pointerMove(cellCentre(3, 0));
    scene->pointerUp(cellCentre(3, 0));
    EXPECT_FALSE(board->pressed);
    settle();
    EXPECT_EQ(rows()[0], "2 4 _ _");
}

// The rings mark only what a blow can hit: the cells that hold a piece, special pieces and pieces
// under a crate, lock or ice included; a piece that arrives while the mode is on gets its ring at
// the next frame. Clicks reach only the marked cells.
TEST_F(BoardHammer, MarksOnlyTheCellsThatHoldAPiece) {
    lay({"2 _ X 8c", "B _ _ K", "X 16i _ _", "_ _ 4l _"});
    enterHammerMode();
    auto marked = [this] {
        std::vector<std::string> rows(4);
        const auto& buttons = overlay()->getChildren();
        for (size_t i = 0; i < buttons.size(); ++i) {
            rows[i / 4] += std::string(i % 4 ? " " : "") + (buttons[i]->isVisible() ? "o" : ".");
        }
        return rows;
    };
    EXPECT_EQ(marked(), (std::vector<std::string>{"o . . o", "o . . o", ". o . .", ". . o ."}));

    put(1, 0, "4");
    advance(1.0f / 60.0f);
    scene->render();
    EXPECT_EQ(marked()[0], "o o . o");
    click(1, 0);
    EXPECT_EQ(rows()[0], "2 _ X 8c");
    EXPECT_FALSE(board->hammerMode);
}

struct StrikeCase {
    const char* name;
    const char* piece;
    const char* after;
    int64_t score;
    int64_t brokenCrates;
};

void PrintTo(const StrikeCase& c, std::ostream* out) {
    *out << c.name;
}

class BoardStrike : public BoardHammer, public testing::WithParamInterface<StrikeCase> {};

// Each blow takes one thing off: the crate, else the lock, else the ice, else the piece.
TEST_P(BoardStrike, TakesOneThingOffThePiecePaidWithOneHammer) {
    const StrikeCase& c = GetParam();
    lay({"_ _ _ _", "_ " + std::string(c.piece) + " _ _", "_ _ _ _", "_ _ _ 2"});
    enterHammerMode();
    EventRecorder::instance().events.clear();
    click(1, 1);
    EXPECT_EQ(rows()[1], "_ " + std::string(c.after) + " _ _") << c.name;
    EXPECT_EQ(counter("score"), c.score) << c.name;
    EXPECT_EQ(madeCount(8), c.score == 8 ? 1 : 0) << c.name;
    EXPECT_EQ(counter("broken_crates"), c.brokenCrates) << c.name;
    EXPECT_EQ(achievements->getAchievement("50crates")->getCount(), c.brokenCrates) << c.name;
    EXPECT_EQ(hammers().getAmount(), 2) << c.name;
    EXPECT_EQ(explosive(), 1) << c.name;
    EXPECT_EQ(board->useCounts["hammer"], 1) << c.name;
    // The use is reported with the hammers the player had before it.
    ASSERT_EQ(EventRecorder::instance().names(), std::vector<std::string>{"useHammer"}) << c.name;
    EXPECT_EQ(EventRecorder::instance().events[0].parameters["user_hammer_amount"].asLongLong(), 3) << c.name;
    EXPECT_FALSE(board->hammerMode) << c.name;
    EXPECT_FALSE(board->inputLocked) << c.name;
    EXPECT_FALSE(overlay()) << c.name;
    EXPECT_EQ(tarn::getDataSource("hammerMode")->value, tarn::Value(false)) << c.name;
    // Only the 2 in the corner was there besides: the board was not empty, so nothing spawned.
    EXPECT_EQ(rows()[3], "_ _ _ 2") << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BoardStrike,
    testing::Values(StrikeCase{"plain 8", "8", "_", 8, 0}, StrikeCase{"crated 8", "8c", "8", 8, 1},
                    StrikeCase{"locked, crated and iced 8", "8lci", "8li", 8, 1},
                    StrikeCase{"locked and iced 8", "8li", "8i", 8, 0}, StrikeCase{"iced 8", "8i", "8", 8, 0},
                    StrikeCase{"bad piece", "B", "_", 0, 0}, StrikeCase{"lock piece", "L", "_", 0, 0},
                    StrikeCase{"crated key", "Kc", "K", 0, 1}, StrikeCase{"yin", "Y", "_", 0, 0}),
    [](const testing::TestParamInfo<StrikeCase>& info) { return "Case" + std::to_string(info.index); });

// A yin or a yang that the level's open yin-yang goal still needs is spared: its button stays for the
// tap but draws no ring, and a tap strikes nothing, spends nothing and leaves the mode on while the hint
// under the board says why. A blow that only takes off a crate, a piece of another kind, a goal already
// met and a level without the goal strike as always.
TEST_F(BoardHammer, SparesAPieceAnOpenGoalStillNeedsAndSaysWhy) {
    struct Case {
        const char* name;
        const char* piece;
        bool goal;
        int64_t joined;
        bool spared;
        const char* after;
    };
    const Case cases[] = {
        {"a yin, the goal of two joins open", "Y", true, 0, true, "Y"},
        {"a yang, one join still missing", "N", true, 1, true, "N"},
        {"a crated yin: only the crate goes", "Yc", true, 0, false, "Y"},
        {"an iced yang: only the ice goes", "Ni", true, 0, false, "N"},
        {"a yin, the goal met", "Y", true, 2, false, "_"},
        {"a yin on a level without the goal", "Y", false, 0, false, "_"},
        {"an 8, the goal open", "8", true, 0, false, "_"},
    };
    auto hint = [] { return tarn::getDataSource("hammerHint")->value.toString(); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Level& goals = emptyLevel(4, false);
        if (c.goal) {
            Level::Objective joins;
            joins.type = "yinyang";
            joins.count = 2;
            goals.objectives().push_back(joins);
        }
        enter(std::make_shared<Board>(&goals));
        tarn::getDataSource("yinyang")->setValue(tarn::Value(static_cast<long long>(c.joined)));
        hammers().setAmount(3);
        scene->render();
        lay({"_ _ _ _", "_ " + std::string(c.piece) + " _ _", "_ _ _ _", "_ _ _ 2"});
        enterHammerMode();
        EXPECT_EQ(hint(), "aim");
        // The button over (1, 1), fifth in the cells' order.
        const std::shared_ptr<tarn::Node> button = overlay()->getChildren()[5];
        EXPECT_TRUE(button->isVisible());
        EXPECT_EQ(button->getColor().alpha() == 0, c.spared);

        click(1, 1);
        EXPECT_EQ(rows()[1], "_ " + std::string(c.after) + " _ _");
        EXPECT_EQ(hammers().getAmount(), c.spared ? 3 : 2);
        EXPECT_EQ(board->hammerMode, c.spared);
        EXPECT_EQ(hint(), c.spared ? "spared" : "");
        board->setHammerMode(false);
        EXPECT_EQ(hint(), "");
        EXPECT_EQ(hammers().getAmount(), c.spared ? 3 : 2);
    }
}

TEST_F(BoardHammer, MovesAreAcceptedAgainAfterTheStrike) {
    lay({"_ 8 _ _", "_ _ _ _", "_ _ _ _", "_ _ _ 2"});
    enterHammerMode();
    click(1, 0);
    board->moveLeft();
    settle();
    EXPECT_EQ(rows()[3], "2 _ _ _");
}

struct LastPieceCase {
    const char* name;
    bool spawn;
    int piecesAfter;
};

void PrintTo(const LastPieceCase& c, std::ostream* out) {
    *out << c.name;
}

class BoardStrikesLastPiece : public BoardHammer, public testing::WithParamInterface<LastPieceCase> {};

TEST_P(BoardStrikesLastPiece, LeavesAnEmptyBoardToTwoSpawns) {
    const LastPieceCase& c = GetParam();
    levelBoard(4, c.spawn);
    scene->render();
    lay({"_ _ _ _", "_ _ 8 _"});
    enterHammerMode();
    click(2, 1);
    EXPECT_EQ(pieceCount(), c.piecesAfter) << c.name;
    EXPECT_FALSE(board->hammerMode) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Cases, BoardStrikesLastPiece,
                         testing::Values(LastPieceCase{"spawning on", true, 2},
                                         LastPieceCase{"spawning off", false, 0}),
                         [](const testing::TestParamInfo<LastPieceCase>& info) {
                             return "Case" + std::to_string(info.index);
                         });

TEST_F(BoardHammer, AClickOnAnEmptyCellKeepsTheModeAndTheHammer) {
    lay({"8 _ _ _"});
    enterHammerMode();
    click(2, 2);
    EXPECT_TRUE(board->hammerMode);
    EXPECT_TRUE(overlay());
    EXPECT_EQ(hammers().getAmount(), 3);
    EXPECT_EQ(explosive(), 0);
    click(0, 0);
    EXPECT_EQ(rows()[0], "_ _ _ _");
    EXPECT_EQ(hammers().getAmount(), 2);
}

TEST_F(BoardHammer, WithoutAHammerTheModeDoesNotStart) {
    lay({"8 _ _ _"});
    hammers().setAmount(0);
    board->setHammerMode(true);
    EXPECT_FALSE(board->hammerMode);
    EXPECT_FALSE(board->inputLocked);
    EXPECT_FALSE(overlay());
    board->moveRight();
    settle();
    EXPECT_EQ(rows()[0], "_ _ _ 8");
}

TEST_F(BoardHammer, AStrikeWhenTheHammersRanOutStillStrikesAndSpendsNothing) {
    lay({"8 _ _ 2"});
    enterHammerMode();
    hammers().setAmount(0);
    click(0, 0);
    EXPECT_EQ(rows()[0], "_ _ _ 2");
    EXPECT_EQ(counter("score"), 8);
    EXPECT_EQ(hammers().getAmount(), 0);
}

TEST_F(BoardHammer, LeavingWithoutAStrikeSpendsNothing) {
    lay({"8 _ _ 2"});
    enterHammerMode();
    tarn::getDataSource("hammerMode")->setValue(tarn::Value(true));
    board->setHammerMode(false);
    EXPECT_FALSE(board->hammerMode);
    EXPECT_FALSE(board->inputLocked);
    EXPECT_FALSE(overlay());
    EXPECT_EQ(tarn::getDataSource("hammerMode")->value, tarn::Value(false));
    EXPECT_EQ(hammers().getAmount(), 3);
    EXPECT_EQ(rows()[0], "8 _ _ 2");
}

// The strike ends hammer mode, and so takes the buttons off the board, from inside the click of one
// of them. The clicked button has to stay alive until its click has been delivered: it is still there
// when the strike's last step (the "explosive" count, which saves the profile) runs and when the
// delivery is over, and gone once the frame's actions have run.
TEST_F(BoardHammer, TheStruckButtonOutlivesItsOwnClick) {
    lay({"8 _ _ 2"});
    enterHammerMode();
    // The buttons follow the cell order, which starts with cell (0, 0).
    std::weak_ptr<tarn::Node> clicked = overlay()->getChildren()[0];
    std::vector<bool> aliveAtSaves;
    tarn::UserManager::setStorageHooks(
        {}, [&](const tarn::ByteBuffer&) { aliveAtSaves.push_back(!clicked.expired()); });
    scene->pointerDown(cellCentre(0, 0));
    scene->pointerUp(cellCentre(0, 0));
    tarn::EventManager::instance().dispatch();
    tarn::UserManager::setStorageHooks({}, {});
    EXPECT_EQ(rows()[0], "_ _ _ 2");
    EXPECT_FALSE(overlay());
    EXPECT_EQ(explosive(), 1);
    ASSERT_FALSE(aliveAtSaves.empty());
    EXPECT_TRUE(aliveAtSaves.back());
    EXPECT_FALSE(clicked.expired());
    advance(1.0f / 60.0f);
    EXPECT_TRUE(clicked.expired());
}

// The buttons outlive the strike's click for the rest of the frame; a second click that was queued in
// the same frame must not strike again once the mode is over.
TEST_F(BoardHammer, TwoClicksInOneFrameStrikeOnce) {
    lay({"8c _ _ 2"});
    enterHammerMode();
    for (int i = 0; i < 2; ++i) {
        scene->pointerDown(cellCentre(0, 0));
        scene->pointerUp(cellCentre(0, 0));
    }
    tarn::EventManager::instance().dispatch();
    advance(1.0f / 60.0f);
    EXPECT_EQ(rows()[0], "8 _ _ 2");
    EXPECT_EQ(hammers().getAmount(), 2);
    EXPECT_EQ(counter("score"), 8);
    EXPECT_EQ(explosive(), 1);
}

struct ReopenCase {
    const char* name;
    // Whether a move was settling when the mode began; else the screen's "continue" reopens input.
    bool moveSettling;
};

void PrintTo(const ReopenCase& c, std::ostream* out) {
    *out << c.name;
}

class BoardHammerRefusesMoves : public BoardHammer, public testing::WithParamInterface<ReopenCase> {};

// Whatever reopens input while the hammer's buttons are up, the arrow keys must not move the pieces
// under them.
TEST_P(BoardHammerRefusesMoves, WhileHammerModeIsOn) {
    const ReopenCase& c = GetParam();
    lay({"_ 8 _ _", "_ _ _ _", "_ _ _ _", "_ _ _ _"});
    if (c.moveSettling) {
        board->moveRight();
        enterHammerMode();
        settle();
    } else {
        enterHammerMode();
        board->checkEnd();
    }
    ASSERT_TRUE(board->hammerMode) << c.name;
    const std::vector<std::string> before = rows();
    const int64_t movesBefore = board->getMovesMade();
    board->moveLeft();
    board->moveDown();
    settle();
    EXPECT_EQ(rows(), before) << c.name;
    EXPECT_EQ(board->getMovesMade(), movesBefore) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Cases, BoardHammerRefusesMoves,
                         testing::Values(ReopenCase{"a move settling when the mode began", true},
                                         ReopenCase{"the screen's continue", false}),
                         [](const testing::TestParamInfo<ReopenCase>& info) {
                             return "Case" + std::to_string(info.index);
                         });

// A restart in hammer mode (or a new game screen after one left in it) must leave no buttons over the
// new game, where they would hide its pieces, and no word that the mode is on.
TEST_F(BoardHammer, StartingAGameTakesTheButtonsOfTheLastOneAway) {
    lay({"8 _ _ _"});
    enterHammerMode();
    tarn::getDataSource("hammerMode")->setValue(tarn::Value(true));
    board->startGame();
    EXPECT_FALSE(board->hammerMode);
    EXPECT_FALSE(overlay());
    // The screen's hint that the mode is on goes too.
    EXPECT_EQ(tarn::getDataSource("hammerMode")->value, tarn::Value(false));
    EXPECT_TRUE(board->findChildrenByType(typeid(tarn::Button), true).empty());
}

} // namespace
} // namespace board_test
