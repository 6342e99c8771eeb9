// The run loop's passes in a real window on the virtual display: which passes walk and draw the scene
// (a frame) and which sleep, counted, never timed.

#include "actions/ActionManager.h"
#include "actions/MoveAction.h"
#include "core/Application.h"
#include "core/DataSource.h"
#include "core/EventManager.h"
#include "core/TempFolder.h"
#include "core/Timer.h"
#include "core/Value.h"
#include "oslayer/win32.h"
#include "platform/Platform.h"
#include "platform/RecordingApplication.h"
#include "platform/RunLoop.h"
#include "platform/WindowWin.h"
#include "render/BaseRender.h"
#include "render/d3d/RenderD3D.h"
#include "scene/Node.h"
#include "services/User.h"
#include "services/UserManager.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace {

// Counts its frames (each one a walk and a draw of the scene), in a small window: its size is nothing
// to the loop.
class CountingApplication : public tarn_test::RecordingApplication {
public:
    CountingApplication() { smallWindow = true; }
    void update(float dt) override {
        ++frames;
        Application::update(dt);
    }
    bool keyDown(int key) override {
        if (onKeyDown) {
            onKeyDown();
        }
        return RecordingApplication::keyDown(key);
    }
    int frames = 0;
    std::function<void()> onKeyDown;
};

// One window for the process, as in the game: made at the first use and never destroyed.
struct Fixture {
    CountingApplication* application = nullptr;
    tarn::WindowWin* window = nullptr;
    tarn::FrameLoop* loop = nullptr;
    HWND handle = nullptr;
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
        made->handle = tarn::mainWindowHandle;
        // As the run loop does at its end: the class is free for windows of other tests, and this
        // window keeps what it took from it.
        UnregisterClassW(tarn::windowClassName, GetModuleHandleW(nullptr));
        return made;
    }();
    return *fixture;
}

class FrameLoopWindowTest : public testing::Test {
protected:
    void SetUp() override {
        fixture = &shared();
        // Other tests of the process may have made windows of their own since: this one is the
        // process's window again.
        tarn::setApplication(fixture->application);
        tarn::mainWindowHandle = fixture->handle;
        tarn::BaseRender::setCurrent(fixture->window->getRenderer());
        tarn::Platform::instance().setWindow(fixture->window);
        ShowWindow(tarn::mainWindowHandle, SW_SHOW);
        settle();
    }

    // Passes until the loop wants no frame: whatever the last change was, it is on the screen.
    void settle() {
        for (int pass = 0; pass < 500 && fixture->loop->frameWanted(); ++pass) {
            fixture->loop->pass(100);
        }
        ASSERT_FALSE(fixture->loop->frameWanted()) << "the loop never came to rest";
    }

    // The frames one pass runs; a pass that wants none sleeps at most that long.
    int framesOfOnePass(DWORD longestWaitMs = 20) {
        const int before = fixture->application->frames;
        fixture->loop->pass(longestWaitMs);
        return fixture->application->frames - before;
    }

    // Passes until the condition holds, for a generous minute at most; whether it came.
    bool passUntil(const std::function<bool()>& condition) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            fixture->loop->pass(20);
        }
        return true;
    }

    Fixture* fixture = nullptr;
};

// Each thing that can change what the scene shows brings one frame; with nothing of that, a pass walks
// nothing however long it waits, and a timer not yet due only sets how long the loop may sleep.
TEST_F(FrameLoopWindowTest, AStillWindowIsWalkedOnlyWhenSomethingCanHaveChanged) {
    EXPECT_EQ(framesOfOnePass(), 0) << "nothing changed";
    EXPECT_EQ(fixture->loop->millisecondsToSleep(), INFINITE);

    tarn::DataSource source;
    auto node = std::make_shared<tarn::Node>();
    tarn::Timer later(1000.0f, [] {});
    tarn::Timer now(0.0f, [] {});
    struct Cause {
        const char* name;
        std::function<void()> make;
    };
    const Cause causes[] = {
        {"a data source changed", [&] { source.setValue(tarn::Value(1)); }},
        {"an action runs", [&] { node->runAction(new tarn::MoveAction(glm::vec2(10.0f, 0.0f), 1000.0f)); }},
        {"a timer is due", [&] { now.start(); }},
        {"input", [&] { PostMessageW(tarn::mainWindowHandle, WM_MOUSEMOVE, 0, MAKELPARAM(5, 5)); }},
        {"the window was exposed", [&] { fixture->window->getRenderer()->invalidatePresented(); }},
    };
    for (const Cause& cause : causes) {
        SCOPED_TRACE(cause.name);
        cause.make();
        EXPECT_EQ(framesOfOnePass(), 1);
        tarn::ActionManager::instance()->removeTarget(node.get());
        settle();
        EXPECT_EQ(framesOfOnePass(), 0) << "after it";
    }

    later.start();
    const DWORD sleep = fixture->loop->millisecondsToSleep();
    EXPECT_GT(sleep, 0u);
    EXPECT_LE(sleep, 1000001u);
    EXPECT_EQ(framesOfOnePass(), 0) << "a timer not yet due";
}

// A hidden window is neither walked nor drawn, whatever comes (input, a changed data source, a due
// timer), and sleeps until a message comes; shown again it draws at once.
TEST_F(FrameLoopWindowTest, AHiddenWindowIsNotWalked) {
    ShowWindow(tarn::mainWindowHandle, SW_HIDE);
    ASSERT_TRUE(fixture->loop->windowUnseen());
    tarn::DataSource source;
    tarn::Timer due(0.0f, [] {});
    due.start();
    source.setValue(tarn::Value(2));
    PostMessageW(tarn::mainWindowHandle, WM_MOUSEMOVE, 0, MAKELPARAM(7, 7));
    EXPECT_EQ(fixture->loop->millisecondsToSleep(), INFINITE);
    const unsigned long idle = fixture->loop->getIdlePasses();
    EXPECT_EQ(framesOfOnePass(), 0);
    EXPECT_EQ(framesOfOnePass(), 0);
    EXPECT_GE(fixture->loop->getIdlePasses(), idle + 2);
    EXPECT_TRUE(due.isRunning()) << "the timer fired without a frame";

    ShowWindow(tarn::mainWindowHandle, SW_SHOW);
    EXPECT_FALSE(fixture->loop->windowUnseen());
    EXPECT_EQ(framesOfOnePass(), 1);
    settle();
}

// A minimised window is walked and drawn no more than a hidden one, though it stays visible; restored,
// it draws at once. Only a window manager minimises: tests/platform/minimised_window_test.sh runs this
// under openbox and says so in TARN_TEST_WINDOW_MANAGER.
TEST_F(FrameLoopWindowTest, AMinimisedWindowIsNotWalked) {
    if (std::getenv("TARN_TEST_WINDOW_MANAGER") == nullptr) {
        GTEST_SKIP() << "needs a window manager: tests/platform/minimised_window_test.sh";
    }
    ShowWindow(tarn::mainWindowHandle, SW_MINIMIZE);
    // The window manager iconifies the window a moment later.
    ASSERT_TRUE(passUntil([this] { return fixture->loop->windowUnseen(); })) << "the window never minimised";
    ASSERT_TRUE(IsIconic(tarn::mainWindowHandle));
    ASSERT_TRUE(IsWindowVisible(tarn::mainWindowHandle));
    tarn::DataSource source;
    tarn::Timer due(0.0f, [] {});
    due.start();
    source.setValue(tarn::Value(3));
    PostMessageW(tarn::mainWindowHandle, WM_MOUSEMOVE, 0, MAKELPARAM(9, 9));
    EXPECT_EQ(fixture->loop->millisecondsToSleep(), INFINITE);
    const unsigned long presented = fixture->window->getRenderer()->getPresentedFrames();
    EXPECT_EQ(framesOfOnePass(), 0);
    EXPECT_EQ(framesOfOnePass(), 0);
    EXPECT_EQ(fixture->window->getRenderer()->getPresentedFrames(), presented);
    EXPECT_TRUE(due.isRunning()) << "the timer fired without a frame";

    ShowWindow(tarn::mainWindowHandle, SW_RESTORE);
    const int frames = fixture->application->frames;
    EXPECT_TRUE(passUntil([&] {
        return fixture->window->getRenderer()->getPresentedFrames() > presented &&
               fixture->application->frames > frames;
    })) << "the restored window never drew";
    EXPECT_FALSE(fixture->loop->windowUnseen());
    settle();
}

// A save asked for between frames (a focus loss stores the running game) reaches the disk while the
// window rests unseen, hidden or minimised (the latter under a window manager only), where no frame
// runs to write it. The game's loop then sleeps until a message comes, so the save must be handed on
// before that sleep: here one pass sleeps with no end of its own, and a watcher wakes it with a key
// (which shows the window again) only once the file holds the save, or after a generous minute.
TEST_F(FrameLoopWindowTest, ASaveAskedForBetweenFramesIsWrittenWhileNoFrameRuns) {
    tarn_test::TempFolder home;
    const char* previousHome = std::getenv("XDG_DATA_HOME");
    const std::optional<std::string> restoreHome =
        previousHome ? std::optional<std::string>(previousHome) : std::nullopt;
    ::setenv("XDG_DATA_HOME", home.path.c_str(), 1);
    const bool minimises = std::getenv("TARN_TEST_WINDOW_MANAGER") != nullptr;
    {
        tarn::UserManager players;
        players.addUser("Ann");
        // As from the game's first frame on.
        players.holdSaves();
        tarn::User::ResourceCounter& gold = players.getSelectedUser()->getResourceCounter("gold");
        settle();
        struct Unseen {
            const char* name;
            int show;
        };
        const Unseen ways[] = {{"hidden", SW_HIDE}, {"minimised", SW_MINIMIZE}};
        long long amount = 7100;
        const Uint32 window = SDL_GetWindowID(SDL_GL_GetCurrentWindow());
        for (const Unseen& way : ways) {
            // Each where it can be: minimising needs the window manager's script, and there hiding is
            // left to the suite's own display (a window manager's frame going with a hidden window
            // races SDL's look at it).
            if ((way.show == SW_MINIMIZE) != minimises) {
                continue;
            }
            SCOPED_TRACE(way.name);
            ShowWindow(tarn::mainWindowHandle, way.show);
            ASSERT_TRUE(passUntil([this] { return fixture->loop->windowUnseen(); }));
            ++amount;
            gold.setAmount(amount);
            ASSERT_TRUE(players.isSavePending()) << "held for a frame";
            fixture->application->onKeyDown = [&way] {
                ShowWindow(tarn::mainWindowHandle, way.show == SW_MINIMIZE ? SW_RESTORE : SW_SHOW);
            };
            const std::string file = players.usersFilePath();
            const std::string saved = "<integer>" + std::to_string(amount) + "</integer>";
            std::atomic<bool> writtenWhileAsleep{false};
            std::thread watcher([&] {
                const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
                while (!writtenWhileAsleep && std::chrono::steady_clock::now() < deadline) {
                    std::ifstream stream(file);
                    const std::string text((std::istreambuf_iterator<char>(stream)),
                                           std::istreambuf_iterator<char>());
                    writtenWhileAsleep = text.find(saved) != std::string::npos;
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                }
                SDL_Event key{};
                key.type = SDL_KEYDOWN;
                key.key.windowID = window;
                key.key.state = SDL_PRESSED;
                key.key.keysym.sym = SDLK_SPACE;
                SDL_PushEvent(&key);
            });
            fixture->loop->pass(INFINITE);
            watcher.join();
            EXPECT_TRUE(writtenWhileAsleep) << "the save waited for the window to be seen again";
            EXPECT_FALSE(players.isSavePending());
            ASSERT_TRUE(passUntil([this] { return !fixture->loop->windowUnseen(); }));
            settle();
        }
        fixture->application->onKeyDown = nullptr;
    }
    if (restoreHome) {
        ::setenv("XDG_DATA_HOME", restoreHome->c_str(), 1);
    } else {
        ::unsetenv("XDG_DATA_HOME");
    }
}

} // namespace
