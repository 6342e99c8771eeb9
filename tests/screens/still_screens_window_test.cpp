// The game screen at rest in a real window on the virtual display, driven by the run loop's passes:
// every screen with a board sleeps like a menu (no walk of the scene while nothing changes), its play
// time still runs with the clock, and a change wakes it. Frames are counted, never timed.

#include "board/Board.h"
#include "board/Level.h"
#include "screens/GameScene.h"

#include "actions/ActionManager.h"
#include "core/Application.h"
#include "core/Config.h"
#include "core/DataSource.h"
#include "core/EventManager.h"
#include "core/Keys.h"
#include "core/Scheduler.h"
#include "core/TempFolder.h"
#include "core/Value.h"
#include "oslayer/win32.h"
#include "platform/Platform.h"
#include "platform/RunLoop.h"
#include "platform/WindowWin.h"
#include "render/BaseRender.h"
#include "render/d3d/RenderD3D.h"
#include "scene/Node.h"
#include "scene/ResourceCache.h"
#include "services/UserManager.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

namespace {

class CountingApplication : public tarn::Application {
public:
    glm::vec2 designSize() override { return {1920.0f, 1080.0f}; }
    void setup() override {}
    void update(float dt) override {
        ++frames;
        Application::update(dt);
    }
    int frames = 0;
};

const char* const kConfig = "tests/fixtures/screens/game/config.plist";
const char* const kLevelFile = "tests/fixtures/screens/game/level.plist";

// One window for the process, as in the game: made at the first use and never destroyed.
struct Fixture {
    CountingApplication* application = nullptr;
    tarn::WindowWin* window = nullptr;
    tarn::FrameLoop* loop = nullptr;
};

Fixture& shared() {
    static Fixture* fixture = [] {
        auto* made = new Fixture();
        made->application = new CountingApplication();
        tarn::setApplication(made->application);
        made->application->setFullscreen(false);
        made->window = new tarn::WindowWin(made->application->defaultWindowSize(), false);
        tarn::Platform::instance().setWindow(made->window);
        made->loop = new tarn::FrameLoop(*made->window, *made->application);
        return made;
    }();
    return *fixture;
}

class StillScreensWindowTest : public testing::Test {
protected:
    void SetUp() override {
        const char* previous = std::getenv("XDG_DATA_HOME");
        previousDataHome = previous ? previous : "";
        ::setenv("XDG_DATA_HOME", home.path.c_str(), 1);
        fixture = &shared();
        tarn::setApplication(fixture->application);
        tarn::BaseRender::setCurrent(fixture->window->getRenderer());
        cache.clearXmlCache();
        cache.setRenderer(fixture->window->getRenderer());
        tarn::Config::instance().load(kConfig);
        players = std::make_unique<tarn::UserManager>();
        players->addUser("Ann");
        level = std::make_unique<Level>(kLevelFile);
        level->boardSize();
        level->id = "3";
    }

    void TearDown() override {
        fixture->application->setScene(std::make_shared<tarn::Scene>(fixture->application));
        settle();
        players.reset();
        tarn::Config::instance().load();
        ::setenv("XDG_DATA_HOME", previousDataHome.c_str(), 1);
    }

    // Passes until the loop wants no frame: whatever the last change was, it is on the screen. Bounded
    // by a generous minute, not by a count of passes: on a loaded machine a pass's frame may cover
    // little time, and the actions run on the clock.
    void settle() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (fixture->loop->frameWanted() && std::chrono::steady_clock::now() < deadline) {
            fixture->loop->pass(100);
        }
        ASSERT_FALSE(fixture->loop->frameWanted())
            << "the loop never came to rest: actions " << tarn::ActionManager::instance()->hasActions()
            << " (on " << nodesWithActions() << "), events "
            << tarn::EventManager::instance().hasQueuedEvents() << ", scheduler due in "
            << tarn::Scheduler::instance().secondsUntilDue() << " s, last frame shown "
            << fixture->window->getRenderer()->showsLastFrame();
    }

    // The names of the current scene's nodes that run actions, for a loop that never comes to rest.
    static std::string nodesWithActions() {
        std::string names;
        std::function<void(tarn::Node&)> walk = [&](tarn::Node& node) {
            if (tarn::ActionManager::instance()->hasAction(&node)) {
                names += (names.empty() ? "" : ", ") + (node.getName().empty() ? "?" : node.getName());
            }
            for (const auto& child : node.getChildren()) {
                walk(*child);
            }
        };
        if (const auto scene = tarn::getApplication()->getScene()) {
            walk(*scene);
        }
        return names.empty() ? "no node of the scene" : names;
    }

    // The frames one pass runs; a pass that wants none sleeps at most that long.
    int framesOfOnePass(DWORD longestWaitMs = 30) {
        const int before = fixture->application->frames;
        fixture->loop->pass(longestWaitMs);
        return fixture->application->frames - before;
    }

    tarn_test::TempFolder home;
    std::string previousDataHome;
    Fixture* fixture = nullptr;
    tarn::ResourceCache& cache = tarn::ResourceCache::instance();
    std::unique_ptr<tarn::UserManager> players;
    std::unique_ptr<Level> level;
};

// Each screen with a board, brought to rest: passes walk nothing however long they wait, the board's
// play time goes on with the clock meanwhile, and a change (a published counter) brings one frame.
TEST_F(StillScreensWindowTest, AScreenWithABoardIsWalkedOnlyWhenSomethingChanges) {
    struct Still {
        const char* name;
        // A level's screen, else free play 4 x 4.
        bool level;
        // What the player did to reach it once the screen came.
        std::function<void(GameScene&)> reach;
    };
    const Still screens[] = {
        {"the goals card before a level", true, [](GameScene&) {}},
        {"a level's board", true, [](GameScene& screen) { screen.startGame(); }},
        {"the pause menu over a level", true,
         [](GameScene& screen) {
             screen.startGame();
             screen.keyDown(tarn::KEY_ESCAPE);
         }},
        {"the undo shop over a level", true,
         [](GameScene& screen) {
             screen.startGame();
             screen.useUndo();
         }},
        {"a free-play board", false, [](GameScene&) {}},
    };
    for (const Still& still : screens) {
        SCOPED_TRACE(still.name);
        auto screen = still.level ? std::make_shared<GameScene>(fixture->application, level.get(), nullptr)
                                  : std::make_shared<GameScene>(fixture->application, 4u, nullptr);
        fixture->application->setScene(screen);
        settle();
        still.reach(*screen);
        settle();
        ASSERT_NE(screen->getBoard(), nullptr);
        const Board& board = *screen->getBoard();
        const float playTime = board.playTime;
        EXPECT_EQ(framesOfOnePass(), 0);
        EXPECT_EQ(framesOfOnePass(), 0);
        EXPECT_GT(fixture->loop->millisecondsToSleep(), 0u);
        EXPECT_GT(board.playTime, playTime) << "the play time stood still while the screen slept";

        tarn::getDataSource("score")->setValue(tarn::Value(tarn::getDataSource("score")->value.asInt() + 7));
        EXPECT_EQ(framesOfOnePass(), 1) << "a change wakes it";
        settle();
    }
}

} // namespace
