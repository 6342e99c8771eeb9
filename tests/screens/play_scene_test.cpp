#include "actions/ActionManager.h"
#include "board/Board.h"
#include "board/Cell.h"
#include "board/Piece.h"
#include "core/Application.h"
#include "core/EventManager.h"
#include "core/Keys.h"
#include "core/ResourceCache.h"
#include "core/Scheduler.h"
#include "core/TempFolder.h"
#include "render/HeadlessRender.h"
#include "scene/Text.h"
#include "screens/DemoScene.h"
#include "screens/PlayScene.h"
#include "services/Achievements.h"
#include "services/User.h"
#include "services/UserManager.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

namespace {

class DesignApp : public tarn::Application {
public:
    glm::vec2 designSize() override { return {1920.0f, 1080.0f}; }
    void setup() override {}
};

// The play screen on the real data folder, made by the application as the program entry makes it,
// with a selected player whose profile lives in a folder of the test's own.
class PlaySceneTest : public testing::Test {
protected:
    void SetUp() override {
        const char* previous = std::getenv("XDG_DATA_HOME");
        previousDataHome = previous ? previous : "";
        ::setenv("XDG_DATA_HOME", folder.path.c_str(), 1);
        const std::string definitions = folder.file("achievements.plist");
        tarn_test::writeBytes(definitions, R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><array></array></plist>)");
        players = std::make_unique<tarn::UserManager>();
        achievements = std::make_unique<tarn::Achievements>(definitions);
        players->addUser("Ann");
        cache.setRenderer(&renderer);
        tarn::BaseRender::setCurrent(&renderer);
        tarn::setApplication(&app);
        app.setScene(std::make_shared<PlayScene>(&app));
        play = std::dynamic_pointer_cast<PlayScene>(app.getScene());
        ASSERT_TRUE(play);
        frame(0.3f);
    }

    void TearDown() override {
        if (std::shared_ptr<tarn::Scene> current = app.getScene()) {
            current->exitStage();
        }
        play.reset();
        tarn::setApplication(nullptr);
        tarn::BaseRender::setCurrent(nullptr);
        cache.clearFrames();
        cache.clearXmlCache();
        cache.setRenderer(nullptr);
        achievements.reset();
        players.reset();
        ::setenv("XDG_DATA_HOME", previousDataHome.c_str(), 1);
    }

    // The application's frames for that long: timers, actions, events, then the draw, whose
    // matrices the pointer's hit tests use.
    void frame(float seconds) {
        while (seconds > 1e-6f) {
            const float dt = seconds < 1.0f / 60.0f ? seconds : 1.0f / 60.0f;
            app.update(dt);
            seconds -= dt;
        }
    }

    // Only 2s at the corners (0, 0), (3, 0) and (0, 3): every direction merges one pair into a 4.
    void layCorners() {
        Board& board = play->getBoard();
        for (Cell* cell : board.cells) {
            cell->setPiece(nullptr);
        }
        for (auto [x, y] : {std::pair<unsigned, unsigned>{0, 0}, {3, 0}, {0, 3}}) {
            board.cellAt(x, y)->setPiece(board.createPiece(2));
        }
    }

    int valueAt(unsigned x, unsigned y) {
        Cell* cell = play->getBoard().cellAt(x, y);
        return cell && cell->piece ? cell->piece->value : 0;
    }

    std::string text(const char* name) {
        auto node = std::dynamic_pointer_cast<tarn::Text>(play->findNode(name));
        return node ? node->getText() : "(no text " + std::string(name) + ")";
    }

    tarn_test::TempFolder folder;
    std::string previousDataHome;
    std::unique_ptr<tarn::UserManager> players;
    std::unique_ptr<tarn::Achievements> achievements;
    tarn::ResourceCache& cache = tarn::ResourceCache::instance();
    tarn::HeadlessRender renderer;
    DesignApp app;
    std::shared_ptr<PlayScene> play;
};

struct InputCase {
    const char* name;
    std::function<void(tarn::Scene&)> input;
    // Where the merged 4 ends.
    unsigned x;
    unsigned y;
};

// The board fills 800 x 800 units from (560, 140); drags start in its cell (1, 1).
const glm::vec2 kDragStart{860.0f, 440.0f};

void drag(tarn::Scene& scene, glm::vec2 by) {
    scene.pointerDown(kDragStart);
    scene.pointerMove(kDragStart + by);
    scene.pointerUp(kDragStart + by);
}

TEST_F(PlaySceneTest, ArrowsAndDragsMoveTheBoardAndTheScoreTextsFollow) {
    const InputCase cases[] = {
        {"left arrow", [](tarn::Scene& scene) { scene.keyDown(tarn::KEY_LEFT); }, 0, 0},
        {"right arrow", [](tarn::Scene& scene) { scene.keyDown(tarn::KEY_RIGHT); }, 3, 0},
        {"up arrow", [](tarn::Scene& scene) { scene.keyDown(tarn::KEY_UP); }, 0, 0},
        {"down arrow", [](tarn::Scene& scene) { scene.keyDown(tarn::KEY_DOWN); }, 0, 3},
        {"drag to the left", [](tarn::Scene& scene) { drag(scene, {-120.0f, 10.0f}); }, 0, 0},
        {"drag downwards", [](tarn::Scene& scene) { drag(scene, {10.0f, 120.0f}); }, 0, 3},
    };
    for (const InputCase& c : cases) {
        SCOPED_TRACE(c.name);
        layCorners();
        const std::string bestBefore = text("bestScore");
        EXPECT_EQ(text("score"), "Score 0");
        c.input(*play);
        frame(0.3f);
        EXPECT_EQ(valueAt(c.x, c.y), 4);
        EXPECT_EQ(play->getBoard().movesMade, 1);
        EXPECT_EQ(text("score"), "Score 4");
        EXPECT_EQ(text("bestScore"), bestBefore == "Best 0" ? "Best 4" : bestBefore);
        // A fresh game for the next case.
        play->getBoard().startGame();
        frame(0.3f);
    }
}

// Other keys and a drag of 50 units leave the board alone.
TEST_F(PlaySceneTest, OtherKeysAndShortDragsDoNotMove) {
    layCorners();
    play->keyDown(tarn::KEY_SPACE);
    frame(0.3f);
    drag(*play, {50.0f, 0.0f});
    frame(0.3f);
    EXPECT_EQ(play->getBoard().movesMade, 0);
    EXPECT_EQ(valueAt(0, 0), 2);
    EXPECT_EQ(text("score"), "Score 0");
}

// Leaving for the demo screen keeps the best score in the player's profile, where the next board of
// that size finds it.
TEST_F(PlaySceneTest, TheDemoButtonLeavesAndTheBestScoreIsKept) {
    layCorners();
    play->keyDown(tarn::KEY_LEFT);
    frame(0.3f);
    play->pointerDown({168.0f, 88.0f});
    play->pointerUp({168.0f, 88.0f});
    frame(1.0f / 60.0f);
    ASSERT_TRUE(std::dynamic_pointer_cast<DemoScene>(app.getScene()));
    EXPECT_FALSE(play->isOnStage());
    EXPECT_EQ(players->getSelectedUser()->getOrCreate("leaderboards", tarn::Value::DICT).get("challenge4x4"),
              tarn::Value(4));

    app.setScene(std::make_shared<PlayScene>(&app));
    play = std::dynamic_pointer_cast<PlayScene>(app.getScene());
    ASSERT_TRUE(play);
    frame(0.3f);
    EXPECT_EQ(text("score"), "Score 0");
    EXPECT_EQ(text("bestScore"), "Best 4");
}

} // namespace
