#include "GameSceneFixture.h"

#include "scene/Button.h"
#include "screens/PopupKeys.h"

#include <gtest/gtest.h>

namespace game_scene_test {
namespace {

// Each pop-up of the game screen with a primary button answers Return, keypad Enter (the same key
// here) and Space with it, and Escape with its way back, as a click on them would.
struct PopupKeyCase {
    const char* name;
    // Opens the pop-up from play, one move made.
    std::function<void(GameScene&)> open;
    const char* state;
    int key;
    // The state after the key, and whether the game was started again (no move made).
    const char* after;
    bool restarted;
};

class GameScenePopupKeysTest : public GameSceneTest {
protected:
    // A level in play with one move made.
    void playOneMove() {
        openLevel();
        tarn::VM::execute("startGame()");
        advance(0.6f);
        makeOneMove();
        ASSERT_EQ(board().getMovesMade(), 1);
    }
};

TEST_F(GameScenePopupKeysTest, ReturnAndSpacePressThePrimaryButtonAndEscapeGoesBack) {
    devMode();
    auto developer = [this](int code) { return [this, code](GameScene&) { app.keyDown(code); }; };
    auto script = [](const char* text) { return [text](GameScene&) { tarn::VM::execute(text); }; };
    const PopupKeyCase cases[] = {
        {"pause menu, Return resumes", developer(tarn::KEY_ESCAPE), "menu", tarn::KEY_RETURN, "default",
         false},
        {"pause menu, Escape resumes", developer(tarn::KEY_ESCAPE), "menu", tarn::KEY_ESCAPE, "default",
         false},
        {"loss, Return tries again", developer(tarn::KEY_L), "lose", tarn::KEY_RETURN, "default", true},
        {"loss, Space tries again", developer(tarn::KEY_L), "lose", tarn::KEY_SPACE, "default", true},
        {"win, Return plays again", developer(tarn::KEY_W), "win", tarn::KEY_RETURN, "default", true},
        {"hint card, Return closes", developer(tarn::KEY_1), "tutorial1", tarn::KEY_RETURN, "default", false},
        {"leave question, Return stays", script("askExit()"), "exit", tarn::KEY_RETURN, "default", false},
        {"leave question, Escape stays", script("askExit()"), "exit", tarn::KEY_ESCAPE, "default", false},
        {"restart question, Return stays", script("askRestart()"), "restart", tarn::KEY_RETURN, "default",
         false},
        {"power-up shop, Escape goes back", developer(tarn::KEY_P), "powerup_shop", tarn::KEY_ESCAPE,
         "default", false},
        // Two packs to choose from: Return chooses neither.
        {"power-up shop, Return", developer(tarn::KEY_P), "powerup_shop", tarn::KEY_RETURN, "powerup_shop",
         false},
        // "Not enough gold" has one button, Back.
        {"gold shop, Return goes back", script("pushState();setState('gold_shop')"), "gold_shop",
         tarn::KEY_RETURN, "default", false},
    };
    for (const PopupKeyCase& each : cases) {
        SCOPED_TRACE(each.name);
        playOneMove();
        each.open(*scene);
        advance(0.6f);
        ASSERT_EQ(scene->getCurrentState(), each.state);
        app.keyDown(each.key);
        advance(0.6f);
        EXPECT_EQ(scene->getCurrentState(), each.after);
        EXPECT_EQ(board().getMovesMade(), each.restarted ? 0 : 1);
    }
}

// A primary button that is not enabled (a purchase the gold does not cover) is not pressed by Return:
// no click, not even the refused one's effect, and the key is left to the screen.
TEST(PopupKeysAlone, ADisabledPrimaryButtonIsNotPressedAndTheKeyIsLeftToTheScreen) {
    int clicks = 0;
    tarn::VM::registerFunction("popupKeysClicked", std::function<void()>([&clicks] { ++clicks; }));
    auto root = std::make_shared<tarn::Node>();
    auto button = std::make_shared<tarn::Button>();
    button->setName("Buy");
    button->loadAttributes({{"on_click", tarn::Value("popupKeysClicked()")}});
    root->addChild(button);
    const PopupKeys keys({{"shop", "Buy", ""}});

    button->setEnabled(false);
    const size_t children = button->getChildren().size();
    EXPECT_FALSE(keys.press(*root, "shop", tarn::KEY_RETURN));
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(button->getChildren().size(), children) << "the refused click's effect played";

    button->setEnabled(true);
    EXPECT_TRUE(keys.press(*root, "shop", tarn::KEY_RETURN));
    EXPECT_EQ(clicks, 1);
    tarn::VM::registerFunction("popupKeysClicked", std::function<void()>([] {}));
}

// Escape puts an armed hammer down, as picking the hammer again does, before it opens the pause
// panel: nothing is spent.
TEST_F(GameScenePopupKeysTest, EscapePutsTheArmedHammerDownBeforeItPauses) {
    playOneMove();
    setResource("hammer", 2);
    tarn::VM::execute("useHammer()");
    advance(0.6f);
    ASSERT_TRUE(board().hammerMode);
    ASSERT_EQ(source("hammerMode"), tarn::Value(true));
    app.keyDown(tarn::KEY_ESCAPE);
    advance(0.6f);
    EXPECT_EQ(scene->getCurrentState(), "default");
    EXPECT_FALSE(board().hammerMode);
    EXPECT_EQ(source("hammerMode"), tarn::Value(false));
    EXPECT_EQ(resource("hammer"), 2);
    app.keyDown(tarn::KEY_ESCAPE);
    advance(0.6f);
    EXPECT_EQ(scene->getCurrentState(), "menu");
}

// Escape on "Out of moves" goes back to the board, and the next arrow brings the offer back instead
// of a board that takes nothing. An undo there gives the board back with no move left, as the HUD
// says: the arrow is refused with the offer again. The moves bought show whole, and play goes on.
TEST_F(GameScenePopupKeysTest, OutOfMovesTheOfferComesBackAtTheNextArrowAlsoAfterAnUndo) {
    playOneMove();
    // One move left: the level's limit is one move more than the moves made.
    level->setMovesLimit(board().getMovesMade() + 1);
    board().updateMoves();
    app.keyDown(tarn::KEY_LEFT);
    advance(0.6f);
    ASSERT_EQ(scene->getCurrentState(), "lose_no_turns");
    ASSERT_EQ(valueAt(0, 0), 2);

    app.keyDown(tarn::KEY_ESCAPE);
    advance(0.6f);
    EXPECT_EQ(scene->getCurrentState(), "default");
    app.keyDown(tarn::KEY_RIGHT);
    advance(0.6f);
    EXPECT_EQ(scene->getCurrentState(), "lose_no_turns");
    EXPECT_EQ(valueAt(0, 0), 2);

    app.keyDown(tarn::KEY_ESCAPE);
    advance(0.6f);
    setResource("undo", 1);
    tarn::VM::execute("useUndo()");
    advance(0.6f);
    ASSERT_EQ(valueAt(3, 0), 2);
    EXPECT_EQ(scene->getCurrentState(), "default");
    EXPECT_EQ(source("movesLeft").asLongLong(), 0);
    app.keyDown(tarn::KEY_LEFT);
    advance(0.6f);
    EXPECT_EQ(scene->getCurrentState(), "lose_no_turns");
    EXPECT_EQ(valueAt(3, 0), 2);
    EXPECT_EQ(board().getMovesMade(), level->movesLimit());

    setResource("gold", 250);
    app.keyDown(tarn::KEY_RETURN);
    advance(0.6f);
    EXPECT_EQ(scene->getCurrentState(), "default");
    EXPECT_EQ(resource("gold"), 150);
    EXPECT_EQ(source("movesLeft").asLongLong(), 5);
    app.keyDown(tarn::KEY_LEFT);
    advance(0.6f);
    EXPECT_EQ(valueAt(0, 0), 2);
    EXPECT_EQ(source("movesLeft").asLongLong(), 4);
}

// A button pressed by a key is left resting, not lit as under a pointer that never came: "Buy moves"
// pressed by Return looks as before when "Out of moves" comes again.
TEST_F(GameScenePopupKeysTest, AButtonPressedByAKeyIsLeftInItsRestingLook) {
    devMode();
    playOneMove();
    setResource("gold", 250);
    app.keyDown(tarn::KEY_T);
    advance(0.6f);
    std::shared_ptr<Node> buy =
        scene->findNode("offerChoice")->findChild("yes", false)->findChild("Buy moves", true);
    ASSERT_TRUE(buy);
    ASSERT_TRUE(buy->isVisible());
    app.keyDown(tarn::KEY_RETURN);
    advance(0.6f);
    ASSERT_EQ(scene->getCurrentState(), "default");
    ASSERT_EQ(resource("gold"), 150);
    app.keyDown(tarn::KEY_T);
    advance(0.6f);
    ASSERT_EQ(scene->getCurrentState(), "lose_no_turns");
    EXPECT_TRUE(buy->findChild("default", false)->isVisible());
    EXPECT_FALSE(buy->findChild("active", false)->isVisible());
}

// "Out of moves" makes what the player can do its primary button, the one Return and Space press:
// "Buy moves" while the gold pays the offer (100 gold for the first), else "Try again", never a way
// into "Not enough gold". The choice follows the gold while the pop-up shows.
TEST_F(GameScenePopupKeysTest, OutOfMovesReturnDoesWhatTheGoldAllows) {
    struct Case {
        const char* name;
        int64_t gold;
        int key;
        bool bought;
    };
    const Case cases[] = {
        {"no gold, Return", 0, tarn::KEY_RETURN, false},
        {"a gold short, Space", 99, tarn::KEY_SPACE, false},
        {"the price, Return", 100, tarn::KEY_RETURN, true},
    };
    devMode();
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        playOneMove();
        setResource("gold", each.gold);
        const int64_t movesLeft = source("movesLeft").asLongLong();
        app.keyDown(tarn::KEY_T);
        advance(0.6f);
        ASSERT_EQ(scene->getCurrentState(), "lose_no_turns");
        // The pair of buttons shown: the layout gives "yes" Buy moves and "no" Try again the primary look.
        std::shared_ptr<Node> choice = scene->findNode("offerChoice");
        ASSERT_TRUE(choice);
        EXPECT_EQ(source("canBuyMoves"), tarn::Value(each.bought ? "yes" : "no"));
        EXPECT_EQ(choice->findChild("yes", false)->isVisible(), each.bought);
        EXPECT_EQ(choice->findChild("no", false)->isVisible(), !each.bought);

        app.keyDown(each.key);
        advance(0.6f);
        EXPECT_EQ(scene->getCurrentState(), "default");
        EXPECT_EQ(resource("gold"), each.bought ? each.gold - 100 : each.gold);
        EXPECT_EQ(board().getMovesMade(), each.bought ? 1 : 0) << "tried again";
        if (each.bought) {
            EXPECT_EQ(source("movesLeft").asLongLong(), movesLeft + 5);
        }
    }

    // Gold that comes while the offer shows (a pack bought in the shop) makes buying the primary answer.
    playOneMove();
    setResource("gold", 0);
    app.keyDown(tarn::KEY_T);
    advance(0.6f);
    ASSERT_EQ(source("canBuyMoves"), tarn::Value("no"));
    setResource("gold", 250);
    advance(0.1f);
    EXPECT_EQ(source("canBuyMoves"), tarn::Value("yes"));
    EXPECT_TRUE(scene->findNode("offerChoice")->findChild("yes", false)->isVisible());
    app.keyDown(tarn::KEY_RETURN);
    advance(0.6f);
    EXPECT_EQ(scene->getCurrentState(), "default");
    EXPECT_EQ(resource("gold"), 150);
}

// The win is not pushed over play: Escape takes its way back, the main menu.
TEST_F(GameScenePopupKeysTest, EscapeOnTheWinGoesToTheMainMenu) {
    devMode();
    playOneMove();
    app.keyDown(tarn::KEY_W);
    advance(0.6f);
    ASSERT_EQ(scene->getCurrentState(), "win");
    app.keyDown(tarn::KEY_ESCAPE);
    advance(0.1f);
    EXPECT_TRUE(std::dynamic_pointer_cast<MainScene>(app.getScene()));
}

// The goals card before a level starts play on Return, Space and Escape, as its Play does; the
// second chance buys its moves on Return.
TEST_F(GameScenePopupKeysTest, TheGoalsCardStartsOnEveryKeyAndTheSecondChanceBuysOnReturn) {
    for (int key : {tarn::KEY_RETURN, tarn::KEY_SPACE, tarn::KEY_ESCAPE}) {
        SCOPED_TRACE(key);
        openLevel();
        advance(0.6f);
        ASSERT_EQ(scene->getCurrentState(), "prestart");
        ASSERT_TRUE(board().inputLocked);
        app.keyDown(key);
        advance(0.6f);
        EXPECT_EQ(scene->getCurrentState(), "default");
        EXPECT_FALSE(board().inputLocked);
    }

    devMode();
    playOneMove();
    setResource("gold", 250);
    const int64_t movesLeft = source("movesLeft").asLongLong();
    app.keyDown(tarn::KEY_T);
    advance(0.6f);
    ASSERT_EQ(scene->getCurrentState(), "lose_no_turns");
    app.keyDown(tarn::KEY_RETURN);
    advance(0.6f);
    EXPECT_EQ(scene->getCurrentState(), "default");
    EXPECT_EQ(resource("gold"), 150);
    EXPECT_EQ(source("movesLeft").asLongLong(), movesLeft + 5);
}

} // namespace
} // namespace game_scene_test
