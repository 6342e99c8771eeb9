#include "board/Board.h"
#include "board/Cell.h"
#include "board/Level.h"
#include "board/Piece.h"
#include "screens/GameScene.h"
#include "screens/MainScene.h"

#include "actions/ActionManager.h"
#include "core/Application.h"
#include "core/Config.h"
#include "core/DataSource.h"
#include "core/EventManager.h"
#include "core/Keys.h"
#include "core/Scheduler.h"
#include "core/TempFolder.h"
#include "core/VM.h"
#include "platform/Platform.h"
#include "render/RecordingRender.h"
#include "scene/ResourceCache.h"
#include "scene/Text.h"
#include "services/User.h"
#include "services/UserManager.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using tarn::Node;

class GameApp : public tarn::Application {
public:
    glm::vec2 designSize() override { return {1920.0f, 1080.0f}; }
    void setup() override {}
};

const char* const kConfig = "tests/fixtures/screens/game/config.plist";
const char* const kLevelFile = "tests/fixtures/screens/game/level.plist";

// The game screen on the real scene files, with the fixture's configuration, a player "Ann" in a
// profile of the test's own and a recording renderer; frames are advanced by hand.
class GameSceneTest : public testing::Test {
protected:
    void SetUp() override {
        const char* previous = std::getenv("XDG_DATA_HOME");
        previousDataHome = previous ? previous : "";
        ::setenv("XDG_DATA_HOME", folder.path.c_str(), 1);
        cache.clearXmlCache();
        cache.setRenderer(&renderer);
        tarn::BaseRender::setCurrent(&renderer);
        tarn::Config::instance().load(kConfig);
        players = std::make_unique<tarn::UserManager>();
        players->addUser("Ann");
        tarn::setApplication(&app);
        level = std::make_unique<Level>(kLevelFile);
        level->boardSize();
        level->id = "3";
    }

    void TearDown() override {
        // Whatever a command retired goes at the next frame.
        tarn::Scheduler::instance().update(0.0f);
        app.setScene(std::make_shared<tarn::Scene>(&app));
        tarn::Scheduler::instance().update(0.0f);
        scene.reset();
        tarn::setApplication(nullptr);
        tarn::Config::instance().load();
        players.reset();
        tarn::BaseRender::setCurrent(nullptr);
        cache.setRenderer(nullptr);
        ::setenv("XDG_DATA_HOME", previousDataHome.c_str(), 1);
    }

    void devMode() {
        const std::string data = tarn::Platform::instance().getDataPath(app.dataFolderName());
        std::filesystem::create_directories(data);
        tarn_test::writeBytes(data + "/devmode.txt", "1");
    }

    GameScene& open(std::shared_ptr<GameScene> made) {
        scene = std::move(made);
        app.setScene(scene);
        return *scene;
    }
    GameScene& openEndless(unsigned side, const tarn::Value* saved = nullptr) {
        return open(std::make_shared<GameScene>(&app, side, saved));
    }
    GameScene& openLevel(const tarn::Value* saved = nullptr) {
        return open(std::make_shared<GameScene>(&app, level.get(), saved));
    }

    // The application's frame: timers, actions, then events.
    void advance(float seconds, float frame = 1.0f / 60.0f) {
        while (seconds > 1e-6f) {
            const float dt = seconds < frame ? seconds : frame;
            tarn::Scheduler::instance().update(dt);
            tarn::ActionManager::instance()->update(dt);
            tarn::EventManager::instance().dispatch();
            seconds -= dt;
        }
    }

    Board& board() { return *scene->getBoard(); }

    // Replaces the board's pieces: each row a line of numbers or "_", top row first.
    void lay(const std::vector<std::vector<int>>& rows) {
        for (Cell* cell : board().cells) {
            cell->setPiece(nullptr);
        }
        for (unsigned y = 0; y < rows.size(); ++y) {
            for (unsigned x = 0; x < rows[y].size(); ++x) {
                if (rows[y][x]) {
                    board().cellAt(x, y)->setPiece(board().createPiece(rows[y][x]));
                }
            }
        }
    }

    int valueAt(unsigned x, unsigned y) {
        Cell* cell = board().cellAt(x, y);
        return cell->piece ? cell->piece->value : 0;
    }

    tarn::User& ann() { return *players->getSelectedUser(); }
    int64_t resource(const char* name) { return ann().getResourceCounter(name).getAmount(); }
    void setResource(const char* name, int64_t value) { ann().getResourceCounter(name).setAmount(value); }
    static const tarn::Value& source(const char* name) { return tarn::getDataSource(name)->value; }

    std::vector<std::string> childNames(const char* parent) {
        std::vector<std::string> names;
        std::shared_ptr<Node> node = scene->findNode(parent);
        EXPECT_TRUE(node) << parent;
        if (node) {
            for (const std::shared_ptr<Node>& child : node->getChildren()) {
                names.push_back(child->getName());
            }
        }
        return names;
    }

    bool visible(const char* name) {
        std::shared_ptr<Node> node = scene->findNode(name);
        EXPECT_TRUE(node) << name;
        return node && node->isVisible();
    }

    tarn_test::TempFolder folder;
    std::string previousDataHome;
    GameApp app;
    tarn_test::RecordingRender renderer;
    tarn::ResourceCache& cache = tarn::ResourceCache::instance();
    std::unique_ptr<tarn::UserManager> players;
    std::unique_ptr<Level> level;
    std::shared_ptr<GameScene> scene;
};

bool reportsMissingFiles(const std::string& output) {
    return output.find("File not found") != std::string::npos ||
           output.find("Can't open or parse") != std::string::npos;
}

TEST_F(GameSceneTest, FreePlayBuildsItsLayoutAndStartsAtOnce) {
    testing::internal::CaptureStdout();
    openEndless(5);
    advance(0.6f);
    const std::string output = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(reportsMissingFiles(output)) << output;

    EXPECT_EQ(source("mode").toString(), "challenge");
    EXPECT_EQ(source("levelName").toString(), "5x5");
    EXPECT_EQ(source("spawn").getKind(), tarn::Value::INTEGER);
    EXPECT_EQ(source("spawn").asInt(), 0);
    EXPECT_EQ(source("undoPack.price").asLongLong(), 150);
    EXPECT_EQ(source("undoPack.count").asLongLong(), 3);
    EXPECT_EQ(source("hammerPack.price").asLongLong(), 300);
    EXPECT_EQ(source("hammerPack.count").asLongLong(), 2);

    // The board sits in its holder at the holder's size; the HUD is the endless one.
    std::shared_ptr<Node> holder = scene->findNode("board");
    ASSERT_TRUE(holder);
    ASSERT_EQ(holder->getChildren().size(), 1u);
    EXPECT_EQ(holder->getChildren()[0].get(), static_cast<Node*>(&board()));
    EXPECT_EQ(glm::vec2(board().getSize()), glm::vec2(holder->getSize()));
    EXPECT_EQ(board().width, 5u);
    EXPECT_TRUE(scene->findNode("bestScore"));
    EXPECT_FALSE(scene->findNode("objectives"));
    EXPECT_EQ(scene->getCurrentState(), "default");
    EXPECT_FALSE(board().inputLocked);
    EXPECT_EQ(scene->getLevel(), nullptr);
}

TEST_F(GameSceneTest, LevelShowsItsObjectivesAndWaitsForThePrestartPlayButton) {
    testing::internal::CaptureStdout();
    openLevel();
    advance(0.6f);
    const std::string output = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(reportsMissingFiles(output)) << output;

    EXPECT_EQ(source("mode").toString(), "level");
    EXPECT_EQ(source("levelName").toString(), "3");
    EXPECT_EQ(source("spawn").getKind(), tarn::Value::BOOL);
    EXPECT_FALSE(source("spawn").asBool());
    EXPECT_EQ(childNames("objectives"),
              (std::vector<std::string>{"obj_value_64", "obj_score", "obj_target_8"}));
    EXPECT_EQ(source("obj_value_64").toString(), "5");
    EXPECT_EQ(source("obj_score").toString(), "1000");
    EXPECT_EQ(childNames("prestart_objectives").size(), 3u);
    // A target's value is written out on both panels, legible on the cream.
    for (const char* panel : {"objectives", "prestart_objectives"}) {
        auto value = std::dynamic_pointer_cast<tarn::Text>(
            scene->findNode(panel)->getChildren().back()->findChild("value", false));
        ASSERT_TRUE(value) << panel;
        EXPECT_EQ(value->getText(), "8") << panel;
    }

    EXPECT_EQ(scene->getCurrentState(), "prestart");
    EXPECT_TRUE(scene->getStateStack().empty());
    EXPECT_TRUE(visible("prestartPopup"));
    EXPECT_TRUE(board().inputLocked);

    // Escape has nothing to go back to during the pre-start pop-up.
    app.keyDown(tarn::KEY_ESCAPE);
    advance(0.6f);
    EXPECT_EQ(scene->getCurrentState(), "prestart");

    tarn::VM::execute("startGame()");
    advance(0.6f);
    EXPECT_EQ(scene->getCurrentState(), "default");
    EXPECT_FALSE(visible("prestartPopup"));
    EXPECT_FALSE(board().inputLocked);
}

TEST_F(GameSceneTest, PowerupButtonsAndKeyboardHintFollowTheCompletedLevels) {
    // The fixture asks for 3 completed levels for undo, 5 for the hammer, and shows the hint up to 2.
    const struct {
        int completed;
        bool hint;
        bool undo;
        bool hammer;
    } cases[] = {
        {0, true, false, false}, {2, true, false, false}, {3, false, true, false}, {5, false, true, true}};
    for (const auto& each : cases) {
        SCOPED_TRACE(testing::Message() << each.completed << " levels completed");
        tarn::Value& results = ann().getOrCreate("levelResults", tarn::Value::DICT);
        for (int i = 1; i <= each.completed; ++i) {
            results.set(tarn::Value(10), std::to_string(i));
        }
        openEndless(4);
        EXPECT_EQ(visible("keyboard_tutorial"), each.hint);
        EXPECT_EQ(visible("undoButton"), each.undo);
        EXPECT_EQ(visible("hammerButton"), each.hammer);
    }
}

// The pop-ups come and go by states of the whole layout; the buttons and the hint the player's progress
// hides stay hidden when play comes back, and those it shows stay shown.
TEST_F(GameSceneTest, PowerupButtonsAndKeyboardHintKeepTheirLookWhenPopupsClose) {
    const struct {
        int completed;
        bool hint;
        bool undo;
        bool hammer;
    } cases[] = {{0, true, false, false}, {3, false, true, false}, {5, false, true, true}};
    for (const auto& each : cases) {
        SCOPED_TRACE(testing::Message() << each.completed << " levels completed");
        tarn::Value& results = ann().getOrCreate("levelResults", tarn::Value::DICT);
        for (int i = 1; i <= each.completed; ++i) {
            results.set(tarn::Value(10), std::to_string(i));
        }
        openLevel();
        advance(0.6f);
        ASSERT_EQ(scene->getCurrentState(), "prestart");
        tarn::VM::execute("startGame()");
        advance(0.6f);
        for (const char* step : {"after the pre-start pop-up", "after the pause menu"}) {
            SCOPED_TRACE(step);
            EXPECT_EQ(scene->getCurrentState(), "default");
            EXPECT_EQ(visible("keyboard_tutorial"), each.hint);
            EXPECT_EQ(visible("undoButton"), each.undo);
            EXPECT_EQ(visible("hammerButton"), each.hammer);
            app.keyDown(tarn::KEY_ESCAPE);
            advance(0.6f);
            app.keyDown(tarn::KEY_ESCAPE);
            advance(0.6f);
        }
    }
}

TEST_F(GameSceneTest, ArrowKeysMoveTheBoard) {
    const struct {
        int key;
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
        EXPECT_EQ(valueAt(each.x, each.y), 4);
        EXPECT_EQ(board().movesMade, 1);
    }
}

// A pop-up covers the board: the arrow keys that reach the screen then leave the pieces and the moves
// alone, and move them again once play is back.
TEST_F(GameSceneTest, ArrowKeysDoNotMoveTheBoardUnderAPopup) {
    const struct {
        const char* popup;
        std::function<void()> open;
    } cases[] = {
        {"menu", [this] { app.keyDown(tarn::KEY_ESCAPE); }},
        {"exit",
         [this] {
             app.keyDown(tarn::KEY_ESCAPE);
             advance(0.6f);
             tarn::VM::execute("askExit()");
         }},
        {"undo_shop",
         [this] {
             setResource("undo", 0);
             tarn::VM::execute("useUndo()");
         }},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.popup);
        openEndless(4);
        advance(0.3f);
        lay({{0, 0, 0, 0}, {0, 2, 0, 2}, {0, 0, 0, 0}, {0, 0, 0, 0}});
        // A move first, so that leaving asks.
        board().movesMade = 1;
        each.open();
        advance(0.6f);
        ASSERT_EQ(scene->getCurrentState(), each.popup);
        EXPECT_TRUE(app.keyDown(tarn::KEY_LEFT));
        advance(0.3f);
        EXPECT_EQ(valueAt(1, 1), 2);
        EXPECT_EQ(valueAt(3, 1), 2);
        EXPECT_EQ(board().movesMade, 1);
        while (!scene->getStateStack().empty()) {
            scene->popState();
        }
        advance(0.6f);
        app.keyDown(tarn::KEY_LEFT);
        advance(0.3f);
        EXPECT_EQ(valueAt(0, 1), 4);
        EXPECT_EQ(board().movesMade, 2);
    }
}

// The key S adds 100 points through the board, and in a level republishes what the score objective
// still misses; only in developer mode.
struct ScoreKeyCase {
    bool developer;
    bool handled;
    int64_t score;
};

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
        EXPECT_EQ(source("obj_score").toString(), "0");
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, GameSceneScoreKeyTest,
                         testing::Values(ScoreKeyCase{false, false, 950}, ScoreKeyCase{true, true, 1050}),
                         [](const testing::TestParamInfo<ScoreKeyCase>& info) {
                             return std::string(info.param.developer ? "Developer" : "Player");
                         });

TEST_F(GameSceneTest, EscapeOpensAndClosesThePauseMenu) {
    openEndless(4);
    advance(0.6f);
    EXPECT_FALSE(visible("menuPopup"));
    app.keyDown(tarn::KEY_ESCAPE);
    advance(0.6f);
    EXPECT_EQ(scene->getCurrentState(), "menu");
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
        board().movesMade = 1;
        setResource("gold", 0);
        setResource("undo", 0);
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

        lay({{0, 0, 0, 0}, {0, 2, 0, 2}, {0, 0, 0, 0}, {0, 0, 0, 0}});
        app.keyDown(tarn::KEY_LEFT);
        advance(0.3f);
        ASSERT_EQ(board().movesMade, 1);
        press(hudRestart);
        EXPECT_EQ(scene->getCurrentState(), "restart");
        EXPECT_TRUE(visible("restartPopup"));
        EXPECT_EQ(board().movesMade, 1) << "asked, not restarted";

        press(stay);
        EXPECT_EQ(scene->getCurrentState(), "default");
        EXPECT_FALSE(visible("restartPopup"));
        EXPECT_EQ(board().movesMade, 1);
        EXPECT_EQ(valueAt(0, 1), 4);

        press(hudRestart);
        press(restartAfterAll);
        EXPECT_EQ(scene->getCurrentState(), "default");
        EXPECT_TRUE(scene->getStateStack().empty());
        EXPECT_FALSE(visible("restartPopup"));
        EXPECT_EQ(board().movesMade, 0);
    }
}

TEST_F(GameSceneTest, UndoTakesBackAMoveOrOpensTheUndoShop) {
    openEndless(4);
    advance(0.3f);
    lay({{0, 2, 0, 2}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}});
    board().takeSnapshot();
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
    EXPECT_EQ(valueAt(0, 0), 0);
    EXPECT_EQ(valueAt(1, 0), 2);
    EXPECT_EQ(valueAt(3, 0), 2);
    EXPECT_EQ(resource("undo"), 1);

    // Nothing more to undo: nothing is spent.
    board().history.clear();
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
    ASSERT_TRUE(hint);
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
    advance(0.1f);
    EXPECT_TRUE(hintShown());
    // A tap on a piece the goal still needs turns the line into the reason it is spared.
    tarn::getDataSource("hammerHint")->setValue(tarn::Value("spared"));
    advance(0.1f);
    EXPECT_FALSE(hintShown());
    EXPECT_TRUE(lineShown("spared", "The goal still needs yin and yang: the hammer spares them"));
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
    EXPECT_EQ(board().addedMoves, 5);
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
    EXPECT_TRUE(level->isCompleted()) << "W records the level's result";
}

TEST_F(GameSceneTest, RunningGameIsStoredOnFocusLossAndQuitAndResumedIdentically) {
    openEndless(4);
    advance(0.3f);
    lay({{2, 4, 8, 0}, {0, 0, 0, 0}, {0, 16, 0, 0}, {0, 0, 0, 32}});
    app.onDeactivate();
    const tarn::Value stored = ann().getValue("save");
    ASSERT_TRUE(stored.notNil());

    app.keyDown(tarn::KEY_RIGHT);
    advance(0.3f);
    app.onExit();
    EXPECT_NE(ann().getValue("save"), stored) << "the quit stores the game as it is then";

    // The next start resumes exactly what was stored.
    const tarn::Value latest = ann().getValue("save");
    std::vector<int> before;
    for (Cell* cell : board().cells) {
        before.push_back(cell->piece ? cell->piece->value : 0);
    }
    openEndless(4, &latest);
    advance(0.3f);
    std::vector<int> after;
    for (Cell* cell : board().cells) {
        after.push_back(cell->piece ? cell->piece->value : 0);
    }
    EXPECT_EQ(after, before);
    EXPECT_EQ(board().movesMade, 1);

    // A finished game is not stored.
    ann().removeValue("save");
    board().gameOver = true;
    app.onDeactivate();
    EXPECT_TRUE(ann().getValue("save").isNil());
}

// The running game reaches the profile file each time the board comes to rest: after each settled
// move, an undo and a hammer blow. However the program then ends (a lost display, SIGKILL), the next
// start resumes it, short of at most the change under way.
TEST_F(GameSceneTest, RunningGameReachesTheFileWheneverTheBoardComesToRest) {
    openEndless(4);
    advance(0.3f);
    setResource("undo", 1);
    setResource("hammer", 1);
    lay({{2, 0, 2, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}});
    auto storedOnDisk = [this] {
        const tarn::Value document = tarn::Value::fromPlistFile(players->usersFilePath());
        return document.get("users").at(0).get("save");
    };
    auto boardOf = [](const tarn::Value& saved) {
        std::vector<int> values(16, 0);
        const tarn::Value& pieces = saved.get("state").get("ps");
        for (size_t i = 0; i < pieces.size(); ++i) {
            const tarn::Value& piece = pieces.at(i);
            values[piece.at(0).asInt() + 4 * piece.at(1).asInt()] = piece.at(2).asInt();
        }
        return values;
    };
    auto boardNow = [this] {
        std::vector<int> values;
        for (Cell* cell : board().cells) {
            values.push_back(cell->piece ? cell->piece->value : 0);
        }
        return values;
    };

    const struct {
        const char* change;
        std::function<void()> make;
        int64_t movesMade;
    } changes[] = {
        {"a move", [this] { app.keyDown(tarn::KEY_LEFT); }, 1},
        {"another move", [this] { app.keyDown(tarn::KEY_RIGHT); }, 2},
        {"an undo", [] { tarn::VM::execute("useUndo()"); }, 2},
        {"a hammer blow",
         [this] {
             tarn::VM::execute("useHammer()");
             for (Cell* cell : board().cells) {
                 if (cell->piece) {
                     board().strike(cell);
                     break;
                 }
             }
         },
         2},
    };
    for (const auto& each : changes) {
        SCOPED_TRACE(each.change);
        const std::vector<int> before = boardNow();
        each.make();
        advance(0.3f);
        ASSERT_NE(boardNow(), before) << "nothing changed";
        const tarn::Value saved = storedOnDisk();
        EXPECT_EQ(saved.get("movesMade").asLongLong(), each.movesMade);
        EXPECT_EQ(boardOf(saved), boardNow());
    }
}

TEST_F(GameSceneTest, SavedGameIsTheOneGivenEvenWhenTheProfileChangesBeforeTheScreenShows) {
    openEndless(4);
    advance(0.3f);
    lay({{2, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}});
    ann().setValue(board().saveToValue(), "save");
    lay({{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 64}});
    const tarn::Value other = board().saveToValue();

    // Made from the profile's value, which is rewritten before the screen is put on stage.
    auto made = std::make_shared<GameScene>(&app, 4u, &ann().getValue("save"));
    ann().setValue(other, "save");
    open(made);
    advance(0.3f);
    EXPECT_EQ(valueAt(0, 0), 2);
    EXPECT_EQ(valueAt(3, 3), 0);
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
             tarn::EventManager::instance().dispatch();
         }},
    };
    devMode();
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        openLevel();
        advance(0.6f);
        std::weak_ptr<GameScene> game = scene;
        scene.reset();
        each.leave(app);
        EXPECT_FALSE(dynamic_cast<GameScene*>(app.getScene().get()));
        EXPECT_FALSE(game.expired()) << "still in its handler's frame";
        tarn::Scheduler::instance().update(1.0f / 60.0f);
        EXPECT_TRUE(game.expired());
    }
}

TEST_F(GameSceneTest, LevelWithATutorialShowsItInsteadOfThePrestartPopup) {
    level->id = "9";
    openLevel();
    advance(0.6f);
    std::shared_ptr<Node> overlay = scene->findNode("tutorialOverlay");
    ASSERT_TRUE(overlay);
    EXPECT_EQ(scene->getChildren().back(), overlay) << "above everything else";
    EXPECT_TRUE(overlay->isVisible());
    EXPECT_EQ(scene->getCurrentState(), "tutorial");
    EXPECT_EQ(scene->getStateStack(), (std::vector<std::string>{"default"}));
    EXPECT_FALSE(visible("prestartPopup"));
    EXPECT_TRUE(board().inputLocked);

    // The card gives way to the level's goals, as on every level; play starts from their pop-up.
    tarn::VM::execute("popState()");
    advance(0.6f);
    EXPECT_EQ(scene->getCurrentState(), "prestart");
    EXPECT_TRUE(scene->getStateStack().empty());
    EXPECT_TRUE(visible("prestartPopup"));
    EXPECT_FALSE(overlay->isVisible());
    EXPECT_EQ(childNames("prestart_objectives").size(), 3u);
    EXPECT_TRUE(board().inputLocked);
    tarn::VM::execute("startGame()");
    advance(0.6f);
    EXPECT_EQ(scene->getCurrentState(), "default");
    EXPECT_FALSE(board().inputLocked);

    // Once the player has won the level, it opens on its goals without the card.
    level->setResult(3);
    openLevel();
    advance(0.6f);
    EXPECT_EQ(scene->getCurrentState(), "prestart");
    EXPECT_FALSE(scene->findNode("tutorialOverlay"));

    // A resumed game shows neither the tutorial nor the pre-start pop-up.
    const tarn::Value saved = board().saveToValue();
    openLevel(&saved);
    advance(0.6f);
    EXPECT_EQ(scene->getCurrentState(), "default");
    EXPECT_FALSE(scene->findNode("tutorialOverlay"));
    EXPECT_FALSE(board().inputLocked);
}

TEST_F(GameSceneTest, ATutorialThatCannotBeReadGivesWayToThePrestartPopup) {
    // Entering the tutorial state behind nothing would leave the board paused with nothing to close.
    level->id = "7";
    openLevel();
    advance(0.6f);
    EXPECT_EQ(scene->getCurrentState(), "prestart");
    EXPECT_TRUE(visible("prestartPopup"));
}

TEST_F(GameSceneTest, ExitAsksFirstOnceAMoveIsMadeAndLeavingDropsTheSavedGame) {
    openEndless(4);
    advance(0.3f);
    lay({{0, 2, 0, 2}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}});
    app.keyDown(tarn::KEY_LEFT);
    advance(0.3f);
    ann().setValue(board().saveToValue(), "save");

    tarn::VM::execute("askExit()");
    advance(0.6f);
    EXPECT_EQ(app.getScene(), scene);
    EXPECT_EQ(scene->getCurrentState(), "exit");
    EXPECT_TRUE(visible("exitPopup"));

    tarn::VM::execute("popState()");
    advance(0.6f);
    EXPECT_EQ(scene->getCurrentState(), "default");

    tarn::VM::execute("askExit()");
    tarn::VM::execute("toMain()");
    EXPECT_TRUE(std::dynamic_pointer_cast<MainScene>(app.getScene()));
    EXPECT_TRUE(ann().getValue("save").isNil()) << "a game left for the menu is not resumed";
}

} // namespace
