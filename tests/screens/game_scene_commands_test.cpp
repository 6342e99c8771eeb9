/*
 * Drives the game screen the way a player or its scripts do, with key presses, script commands and
 * clicks, then checks the board, the screen's state and its pop-ups, the resources and the
 * published data sources. A test opens a game in free play or a level, may lay out known pieces,
 * gives a command and lets time pass with advance() before it looks at the result. Pop-ups are
 * states: opening one keeps the state below on a stack, and popState() returns to it. The table
 * tests open a new game for each case, so moves and pop-ups do not carry over.
 */
#include "GameSceneFixture.h"

#include <gtest/gtest.h>

namespace game_scene_test {
namespace {

TEST_F(GameSceneTest, ArrowKeysMoveTheBoard) {
    const struct {
        int key;
        // Column and row of the merged piece, counted from the left and from the top. For
        // KEY_RIGHT the second row 0 2 0 2 closes up to a 4 at column 3, row 1; for KEY_DOWN the
        // 2s in column 1 meet at row 3.
        unsigned x;
        unsigned y;
    } cases[] = {
        {tarn::KEY_LEFT, 0, 1}, {tarn::KEY_RIGHT, 3, 1}, {tarn::KEY_UP, 1, 0}, {tarn::KEY_DOWN, 1, 3}};
    for (const auto& each : cases) {
        SCOPED_TRACE(each.key);
        openEndless(4);
        advance(0.3f);
        // Two 2s on the second row or the second column meet at the far side.
        if (each.key == tarn::KEY_UP || each.key == tarn::KEY_DOWN) {
            lay({{0, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 0, 0}, {0, 2, 0, 0}});
        } else {
            lay({{0, 0, 0, 0}, {0, 2, 0, 2}, {0, 0, 0, 0}, {0, 0, 0, 0}});
        }
        EXPECT_TRUE(app.keyDown(each.key));
        advance(0.3f);
        // Only the cell where the two 2s meet is checked, with the move count; the rest of the
        // board is left out of the test.
        EXPECT_EQ(valueAt(each.x, each.y), 4);
        EXPECT_EQ(board().getMovesMade(), 1);
    }
}

// A pop-up covers the board: the arrow keys that reach the screen then leave the pieces and the moves
// alone, and move them again once play is back.
TEST_F(GameSceneTest, ArrowKeysDoNotMoveTheBoardUnderAPopup) {
    const struct {
        const char* popup;
        // A std::function, not a plain function pointer, because the lambdas capture the fixture
        // to reach app, advance() and setResource().
        std::function<void()> open;
    } cases[] = {
        {"menu", [this] { app.keyDown(tarn::KEY_ESCAPE); }},
        {"exit",
         [this] {
             // The exit question is opened from the pause menu, so this case ends two states above
             // play, the others one.
             app.keyDown(tarn::KEY_ESCAPE);
             advance(0.6f);
             tarn::VM::execute("askExit()");
         }},
        {"undo_shop",
         [this] {
             // With an undo in stock, useUndo() would take back the move instead of opening the
             // shop.
             setResource("undo", 0);
             tarn::VM::execute("useUndo()");
         }},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.popup);
        openEndless(4);
        advance(0.3f);
        // A move first, so that leaving asks.
        makeOneMove();
        // lay() replaces the pieces but keeps the move count: the move made just before is the 1
        // expected under the pop-up, and the arrow pressed after it closes makes 2.
        lay({{0, 0, 0, 0}, {0, 2, 0, 2}, {0, 0, 0, 0}, {0, 0, 0, 0}});
        each.open();
        advance(0.6f);
        ASSERT_EQ(scene->getCurrentState(), each.popup);
        // The key counts as handled although the board ignores it.
        EXPECT_TRUE(app.keyDown(tarn::KEY_LEFT));
        advance(0.3f);
        // Had the arrow got through, the pair would have become a 4 at column 0, as it does below
        // once play is back.
        EXPECT_EQ(valueAt(1, 1), 2);
        EXPECT_EQ(valueAt(3, 1), 2);
        EXPECT_EQ(board().getMovesMade(), 1);
        // Pops until nothing lies below the current state, which is play again however many
        // pop-ups the case opened: two for "exit", one for "menu" and "undo_shop".
        while (!scene->getStateStack().empty()) {
            scene->popState();
        }
        advance(0.6f);
        app.keyDown(tarn::KEY_LEFT);
        advance(0.3f);
        EXPECT_EQ(valueAt(0, 1), 4);
        EXPECT_EQ(board().getMovesMade(), 2);
    }
}

// The key S adds 100 points through the board, and in a level republishes what the score objective
// still misses; only in developer mode.
struct ScoreKeyCase {
    // The mode decides both results: a developer's S is handled and takes 950 to 1050, while a
    // player's S is left unhandled and the score stays 950.
    bool developer;
    bool handled;
    int64_t score;
};

// The fixture is already a test class, so only the parameter interface is added to it; GetParam()
// comes from there.
class GameSceneScoreKeyTest : public GameSceneTest, public testing::WithParamInterface<ScoreKeyCase> {};

TEST_P(GameSceneScoreKeyTest, AddsAHundredPointsOnlyForTheDeveloper) {
    const ScoreKeyCase& expected = GetParam();
    if (expected.developer) {
        devMode();
    }
    openLevel();
    tarn::VM::execute("startGame()");
    advance(0.6f);
    board().setScore(950);
    EXPECT_EQ(app.keyDown(tarn::KEY_S), expected.handled);
    advance(0.1f);
    EXPECT_EQ(Board::currentScore(), expected.score);
    if (expected.developer) {
        // Reads "0" only while the opened level asks for no more than 1050 points; a higher score
        // goal in the fixture's level would change this value.
        EXPECT_EQ(source("obj_score").toString(), "0");
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, GameSceneScoreKeyTest,
                         testing::Values(ScoreKeyCase{false, false, 950}, ScoreKeyCase{true, true, 1050}),
                         [](const testing::TestParamInfo<ScoreKeyCase>& info) {
                             // The name depends on the developer flag alone, and GoogleTest wants
                             // unique names within a suite, so another case with the same flag
                             // needs a different naming rule.
                             return std::string(info.param.developer ? "Developer" : "Player");
                         });

TEST_F(GameSceneTest, EscapeOpensAndClosesThePauseMenu) {
    openEndless(4);
    advance(0.6f);
    EXPECT_FALSE(visible("menuPopup"));
    app.keyDown(tarn::KEY_ESCAPE);
    advance(0.6f);
    EXPECT_EQ(scene->getCurrentState(), "menu");
    // The stack holds only the states below the current one: "default" while the menu shows, and
    // nothing once play is back.
    EXPECT_EQ(scene->getStateStack(), (std::vector<std::string>{"default"}));
    EXPECT_TRUE(visible("menuPopup"));
    app.keyDown(tarn::KEY_ESCAPE);
    advance(0.6f);
    EXPECT_EQ(scene->getCurrentState(), "default");
    EXPECT_TRUE(scene->getStateStack().empty());
    EXPECT_FALSE(visible("menuPopup"));
}

// A pop-up opened from another one is gone when its state is popped, and the one below shows again.
TEST_F(GameSceneTest, PopupOpenedFromAPopupCloses) {
    const struct {
        const char* below;
        const char* belowPopup;
        // Script run while the lower pop-up shows; it must lead to the state named in above.
        const char* command;
        const char* above;
        const char* abovePopup;
    } cases[] = {
        {"menu", "menuPopup", "askExit()", "exit", "exitPopup"},
        {"lose_no_turns", "secondChancePopup", "secondChance()", "gold_shop", "goldShopPopup"},
        {"lose", "losePopup", "useUndo()", "undo_shop", "undoShopPopup"},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.above);
        openLevel();
        tarn::VM::execute("startGame()");
        advance(0.6f);
        // Without a move askExit() would leave the game at once, and the "exit" case would have no
        // question to check.
        makeOneMove();
        // Empty stocks turn both purchases into shops: secondChance() cannot be paid and useUndo()
        // has nothing to spend.
        setResource("gold", 0);
        setResource("undo", 0);
        // Saves play on the stack before the state is replaced, so the lower pop-up lies over play
        // and the one opened by the command lies over both.
        scene->pushState();
        scene->setState(each.below, 0.5f);
        advance(0.6f);
        tarn::VM::execute(each.command);
        advance(0.6f);
        ASSERT_EQ(scene->getCurrentState(), each.above);
        EXPECT_TRUE(visible(each.abovePopup));
        scene->popState();
        advance(0.6f);
        EXPECT_EQ(scene->getCurrentState(), each.below);
        EXPECT_FALSE(visible(each.abovePopup));
        EXPECT_TRUE(visible(each.belowPopup));
    }
}

// The HUD's Restart, pressed where a player presses it (beside Undo), asks first once a move is made,
// as leaving does: "Stay" keeps the game, the question's "Restart" starts it again. Without a move
// there is nothing to lose, and it starts again at once.
TEST_F(GameSceneTest, TheHudsRestartAsksFirstOnceAMoveIsMade) {
    // Fixed points on the drawn screen: (1296, 976) for the HUD's button, (738, 704) and (1182,
    // 704) for the two answers. A layout change that moves these buttons has to be followed here.
    const glm::vec2 hudRestart{1080.0f + 48.0f + 168.0f, 48.0f + 888.0f + 40.0f};
    const glm::vec2 stay{528.0f + 210.0f, 656.0f + 48.0f};
    const glm::vec2 restartAfterAll{972.0f + 210.0f, 656.0f + 48.0f};
    const struct {
        const char* name;
        bool level;
    } modes[] = {{"a level", true}, {"free play", false}};
    for (const auto& mode : modes) {
        SCOPED_TRACE(mode.name);
        if (mode.level) {
            openLevel();
            tarn::VM::execute("startGame()");
        } else {
            openEndless(4);
        }
        advance(0.6f);
        // One whole click at a single point, then time for its effect, so the checks after each
        // press can follow directly.
        auto press = [this](const glm::vec2& point) {
            // Drawn first, as every frame is: the hit tests use the last drawn placements.
            scene->render();
            scene->pointerMove(point);
            scene->pointerDown(point);
            scene->pointerUp(point);
            advance(0.6f);
        };

        press(hudRestart);
        EXPECT_EQ(scene->getCurrentState(), "default") << "nothing to lose: no question";
        EXPECT_FALSE(visible("restartPopup"));

        // Gives the move a known result: the 4 at column 0, row 1 is looked for again after "Stay"
        // to show that the same game goes on.
        lay({{0, 0, 0, 0}, {0, 2, 0, 2}, {0, 0, 0, 0}, {0, 0, 0, 0}});
        app.keyDown(tarn::KEY_LEFT);
        advance(0.3f);
        ASSERT_EQ(board().getMovesMade(), 1);
        press(hudRestart);
        EXPECT_EQ(scene->getCurrentState(), "restart");
        EXPECT_TRUE(visible("restartPopup"));
        EXPECT_EQ(board().getMovesMade(), 1) << "asked, not restarted";

        press(stay);
        EXPECT_EQ(scene->getCurrentState(), "default");
        EXPECT_FALSE(visible("restartPopup"));
        EXPECT_EQ(board().getMovesMade(), 1);
        EXPECT_EQ(valueAt(0, 1), 4);

        // "Stay" does not settle the matter for later: the button has to ask again before the
        // second answer can be pressed.
        press(hudRestart);
        press(restartAfterAll);
        EXPECT_EQ(scene->getCurrentState(), "default");
        EXPECT_TRUE(scene->getStateStack().empty());
        EXPECT_FALSE(visible("restartPopup"));
        EXPECT_EQ(board().getMovesMade(), 0);
    }
}

TEST_F(GameSceneTest, UndoTakesBackAMoveOrOpensTheUndoShop) {
    openEndless(4);
    advance(0.3f);
    lay({{0, 2, 0, 2}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}});
    app.keyDown(tarn::KEY_LEFT);
    advance(0.3f);
    ASSERT_EQ(valueAt(0, 0), 4);

    // None left: the shop opens over play and nothing changes on the board.
    setResource("undo", 0);
    tarn::VM::execute("useUndo()");
    advance(0.6f);
    EXPECT_EQ(scene->getCurrentState(), "undo_shop");
    EXPECT_TRUE(visible("undoShopPopup"));
    EXPECT_EQ(valueAt(0, 0), 4);

    // Its "Back" button, then an undo bought elsewhere: the move is taken back and the undo spent.
    tarn::VM::execute("popState()");
    advance(0.6f);
    EXPECT_EQ(scene->getCurrentState(), "default");
    setResource("undo", 2);
    tarn::VM::execute("useUndo()");
    advance(0.6f);
    EXPECT_EQ(scene->getCurrentState(), "default");
    // The board is back to 0 2 0 2 in the top row, so the 4 is gone from column 0 and the 2s stand
    // at columns 1 and 3. One undo of the two is used.
    EXPECT_EQ(valueAt(0, 0), 0);
    EXPECT_EQ(valueAt(1, 0), 2);
    EXPECT_EQ(valueAt(3, 0), 2);
    EXPECT_EQ(resource("undo"), 1);

    // Nothing more to undo (the one move is taken back): nothing is spent.
    ASSERT_FALSE(board().canUndo());
    tarn::VM::execute("useUndo()");
    advance(0.6f);
    EXPECT_EQ(resource("undo"), 1);
}

TEST_F(GameSceneTest, HammerTogglesWithoutSpendingOrOpensItsShop) {
    openEndless(4);
    advance(0.3f);
    setResource("hammer", 0);
    tarn::VM::execute("useHammer()");
    advance(0.6f);
    EXPECT_EQ(scene->getCurrentState(), "hammer_shop");
    EXPECT_FALSE(board().hammerMode);
    tarn::VM::execute("popState()");
    advance(0.6f);

    // While the mode is on, the screen says what it does.
    std::shared_ptr<Node> hint = scene->findNode("hammerHint");
    // The helpers below call into this node, so the test stops here if it is not found.
    ASSERT_TRUE(hint);
    // True only for a visible text node with exactly these words. A missing child, or one that is
    // not a text, gives a null pointer and so false instead of a crash.
    auto lineShown = [&hint](const char* line, const char* words) {
        auto text = std::dynamic_pointer_cast<tarn::Text>(hint->findChild(line, false));
        return text && text->isVisible() && text->getText() == words;
    };
    auto hintShown = [&lineShown] { return lineShown("aim", "Tap a piece to smash it"); };
    EXPECT_FALSE(hintShown());
    setResource("hammer", 2);
    tarn::VM::execute("useHammer()");
    EXPECT_TRUE(board().hammerMode);
    EXPECT_TRUE(source("hammerMode").asBool());
    // The board's flag and its data source change within the command itself; the hint is looked at
    // after some time has passed.
    advance(0.1f);
    EXPECT_TRUE(hintShown());
    // A tap on a piece the goal still needs turns the line into the reason it is spared.
    tarn::getDataSource("hammerHint")->setValue(tarn::Value("spared"));
    advance(0.1f);
    EXPECT_FALSE(hintShown());
    EXPECT_TRUE(lineShown("spared", "The goal still needs yin and yang: the hammer spares them"));
    // The second use puts the hammer down. That hides the "spared" line as well as the aiming
    // line, and both hammers are still there: picking it up costs nothing.
    tarn::VM::execute("useHammer()");
    EXPECT_FALSE(board().hammerMode);
    EXPECT_FALSE(source("hammerMode").asBool());
    advance(0.1f);
    EXPECT_FALSE(hintShown());
    EXPECT_FALSE(lineShown("spared", "The goal still needs yin and yang: the hammer spares them"));
    EXPECT_EQ(resource("hammer"), 2);
    EXPECT_EQ(scene->getCurrentState(), "default");
}

TEST_F(GameSceneTest, SecondChanceBuysTheOffersInTurnUntilTheGoldRunsOut) {
    openLevel();
    tarn::VM::execute("startGame()");
    advance(0.6f);
    // Enough for the first offer but not the second: 250 - 100 leaves 150, and the next price is
    // 200, so the second try opens the gold shop and takes nothing.
    setResource("gold", 250);
    EXPECT_EQ(source("secondChancePrice").asLongLong(), 100);

    // The loss pop-up, as the board shows it when the moves run out.
    scene->pushState();
    scene->setState("lose_no_turns");
    advance(0.6f);
    EXPECT_TRUE(visible("secondChancePopup"));
    tarn::VM::execute("secondChance()");
    advance(0.6f);
    EXPECT_EQ(resource("gold"), 150);
    EXPECT_EQ(board().getAddedMoves(), 5);
    EXPECT_EQ(scene->getCurrentState(), "default");
    EXPECT_EQ(source("secondChancePrice").asLongLong(), 200);

    scene->pushState();
    scene->setState("lose_no_turns");
    tarn::VM::execute("secondChance()");
    advance(0.6f);
    EXPECT_EQ(scene->getCurrentState(), "gold_shop");
    EXPECT_EQ(resource("gold"), 150);

    // A restart begins with the first offer again.
    tarn::VM::execute("restart()");
    advance(0.6f);
    EXPECT_EQ(scene->getCurrentState(), "default");
    EXPECT_EQ(source("secondChancePrice").asLongLong(), 100);
    // Starts at 1, not 0: a restarted game in which nothing has been bought yet already stands at
    // its first offer.
    EXPECT_EQ(scene->getSecondChanceCount(), 1u);
}

TEST_F(GameSceneTest, DeveloperKeysShowTheWinAndLosePopups) {
    devMode();
    const struct {
        int key;
        const char* state;
        const char* popup;
    } cases[] = {{tarn::KEY_W, "win", "winPopup"},
                 {tarn::KEY_L, "lose", "losePopup"},
                 {tarn::KEY_T, "lose_no_turns", "secondChancePopup"},
                 {tarn::KEY_P, "powerup_shop", "powerupShopPopup"}};
    for (const auto& each : cases) {
        SCOPED_TRACE(each.state);
        openLevel();
        tarn::VM::execute("startGame()");
        advance(0.6f);
        app.keyDown(each.key);
        advance(0.6f);
        EXPECT_EQ(scene->getCurrentState(), each.state);
        EXPECT_TRUE(visible(each.popup));
        EXPECT_FALSE(visible("menuPopup"));
    }
    // Checked after the loop, so the result recorded in the first case has also outlasted the
    // three levels opened after it.
    EXPECT_TRUE(level->isCompleted()) << "W records the level's result";
}

TEST_F(GameSceneTest, ScreenLeftFromItsOwnScriptLivesUntilTheNextFrame) {
    const struct {
        const char* name;
        std::function<void(tarn::Application&)> leave;
    } cases[] = {
        {"askExit without moves", [](tarn::Application&) { tarn::VM::execute("askExit()"); }},
        {"toMain", [](tarn::Application&) { tarn::VM::execute("toMain()"); }},
        {"F4 for the developer",
         [](tarn::Application& application) {
             application.keyDown(tarn::KEY_F4);
             // No frame runs between the key and the checks, so the events are dispatched by hand
             // here.
             tarn::EventManager::instance().dispatch();
         }},
    };
    devMode();
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        openLevel();
        // The game is not started and no move is made, so askExit() leaves at once instead of
        // asking.
        advance(0.6f);
        std::weak_ptr<GameScene> game = scene;
        // The fixture's own pointer has to go first, or the screen could never expire. From here
        // on the weak pointer only watches it.
        scene.reset();
        each.leave(app);
        EXPECT_FALSE(dynamic_cast<GameScene*>(app.getScene().get()));
        EXPECT_FALSE(game.expired()) << "still in its handler's frame";
        // A single frame's update is enough to release the screen, which until then outlives its
        // removal from the application.
        tarn::Scheduler::instance().update(1.0f / 60.0f);
        EXPECT_TRUE(game.expired());
    }
}

TEST_F(GameSceneTest, ExitAsksFirstOnceAMoveIsMadeAndLeavingDropsTheSavedGame) {
    openEndless(4);
    advance(0.3f);
    lay({{0, 2, 0, 2}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}});
    app.keyDown(tarn::KEY_LEFT);
    advance(0.3f);
    // Puts a saved game in place by hand, so that the nil at the end proves it was removed and not
    // merely never written.
    ann().setValue(board().saveToValue(), "save");

    tarn::VM::execute("askExit()");
    advance(0.6f);
    EXPECT_EQ(app.getScene(), scene);
    EXPECT_EQ(scene->getCurrentState(), "exit");
    EXPECT_TRUE(visible("exitPopup"));

    tarn::VM::execute("popState()");
    advance(0.6f);
    EXPECT_EQ(scene->getCurrentState(), "default");

    // Asks again and then leaves, the way the question's answer does: only toMain() changes the
    // scene, since the question alone kept the game on screen above.
    tarn::VM::execute("askExit()");
    tarn::VM::execute("toMain()");
    EXPECT_TRUE(std::dynamic_pointer_cast<MainScene>(app.getScene()));
    EXPECT_TRUE(ann().getValue("save").isNil()) << "a game left for the menu is not resumed";
}

} // namespace
} // namespace game_scene_test
