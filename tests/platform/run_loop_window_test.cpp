// The run loop end to end on the virtual display (1920 x 1200): window modes, input reaching the
// application, Alt+Return and closing the window. Each test runs its own loop; the window of a loop is
// never destroyed, so these run best one per process, as CTest runs them.

#include "core/Application.h"
#include "core/Scheduleable.h"
#include "core/Scheduler.h"
#include "core/TempFolder.h"
#include "oslayer/win32.h"
#include "platform/Platform.h"
#include "platform/RecordingApplication.h"
#include "platform/RunLoop.h"
#include "platform/WindowWin.h"
#include "render/BaseRender.h"
#include "render/d3d/RenderD3D.h"
#include "services/UserManager.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int kFrameLimit = 3000;

// A test application driven by a list of steps: each step runs at the start of a frame and says
// whether it is done; the next step starts in a later frame, so the messages a step pushes are
// handled before the next one looks.
class ScriptedApplication : public tarn_test::RecordingApplication {
public:
    using Step = std::function<bool()>;

    // The steps look at the window in every frame, also while nothing in the scene changes, so the
    // loop must not rest: something of the scheduler wants every frame.
    struct EveryFrame : tarn::Scheduleable {
        EveryFrame() { tarn::Scheduler::instance().add(this); }
        ~EveryFrame() override { tarn::Scheduler::instance().remove(this); }
    } everyFrame;

    void update(float dt) override {
        ++frames;
        if (isExitRequested()) {
            ++framesAfterExitRequest;
        }
        if (frames > kFrameLimit) {
            ADD_FAILURE() << "the script stalled at step " << step;
            requestExit();
        } else if (step < steps.size() && steps[step]()) {
            ++step;
        }
        Application::update(dt);
    }

    std::vector<std::string> inputCalls() const {
        std::vector<std::string> kept;
        for (const std::string& call : calls) {
            if (call.rfind("key", 0) == 0 || call.rfind("text", 0) == 0 || call.rfind("down", 0) == 0 ||
                call.rfind("up", 0) == 0) {
                kept.push_back(call);
            }
        }
        return kept;
    }

    std::vector<Step> steps;
    size_t step = 0;
    int frames = 0;
    int framesAfterExitRequest = 0;
};

// Each case has players of its own in a data folder of its own, made before its application: the
// player's fullscreen setting that one run switches must not decide how the next one starts.
class RunLoopWindowTest : public testing::Test {
protected:
    void SetUp() override {
        const char* previous = std::getenv("XDG_DATA_HOME");
        hadDataHome = previous != nullptr;
        previousDataHome = previous ? previous : "";
        ::setenv("XDG_DATA_HOME", data.path.c_str(), 1);
        players = std::make_unique<tarn::UserManager>();
    }

    void TearDown() override {
        players.reset();
        if (hadDataHome) {
            ::setenv("XDG_DATA_HOME", previousDataHome.c_str(), 1);
        } else {
            ::unsetenv("XDG_DATA_HOME");
        }
    }

    // Runs the application's loop to its end, as the game's main does once per process. The
    // application and the window it made live on (the game never destroys them): they are kept
    // reachable here, and what the loop left queued is dropped, so that a later run in this process
    // starts as the first did.
    static void runToTheEnd(ScriptedApplication* app) {
        tarn::runApplication(app);
        // Its script is over: the kept application wants no more frames of later loops.
        tarn::Scheduler::instance().remove(&app->everyFrame);
        static auto* kept = new std::vector<std::pair<ScriptedApplication*, tarn::WindowWin*>>();
        kept->emplace_back(app, tarn::Platform::instance().getWindow());
        MSG leftOver{};
        while (PeekMessageW(&leftOver, nullptr, 0, 0, PM_REMOVE)) {
        }
    }

private:
    tarn_test::TempFolder data;
    std::unique_ptr<tarn::UserManager> players;
    bool hadDataHome = false;
    std::string previousDataHome;
};

Uint32 windowId() {
    return SDL_GetWindowID(SDL_GL_GetCurrentWindow());
}

void push(SDL_Event event) {
    ASSERT_EQ(SDL_PushEvent(&event), 1);
}

void pushKey(SDL_Keycode key, Uint16 mod, bool pressed) {
    SDL_Event event{};
    event.type = pressed ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.windowID = windowId();
    event.key.state = pressed ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.sym = key;
    event.key.keysym.mod = mod;
    push(event);
}

void pushText(const char* text) {
    SDL_Event event{};
    event.type = SDL_TEXTINPUT;
    event.text.windowID = windowId();
    SDL_strlcpy(event.text.text, text, sizeof(event.text.text));
    push(event);
}

// A key stroke as SDL reports it: press, the typed text when the key types any, release.
void typeKey(SDL_Keycode key, const char* text) {
    pushKey(key, KMOD_NONE, true);
    if (text) {
        pushText(text);
    }
    pushKey(key, KMOD_NONE, false);
}

void click(int x, int y) {
    for (Uint32 type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
        SDL_Event event{};
        event.type = type;
        event.button.windowID = windowId();
        event.button.button = SDL_BUTTON_LEFT;
        event.button.x = x;
        event.button.y = y;
        push(event);
    }
}

void altReturn() {
    pushKey(SDLK_RETURN, KMOD_LALT, true);
    pushKey(SDLK_RETURN, KMOD_LALT, false);
}

bool windowRectIs(const RECT& expected) {
    RECT outer{};
    GetWindowRect(tarn::mainWindowHandle, &outer);
    return outer.left == expected.left && outer.top == expected.top && outer.right == expected.right &&
           outer.bottom == expected.bottom;
}

bool clientIs(LONG width, LONG height) {
    RECT client{};
    GetClientRect(tarn::mainWindowHandle, &client);
    return client.right == width && client.bottom == height;
}

tarn::d3d::RenderD3D* renderer() {
    return static_cast<tarn::d3d::RenderD3D*>(tarn::BaseRender::current());
}

bool backBufferIs(UINT width, UINT height) {
    const D3DPRESENT_PARAMETERS& parameters = renderer()->getPresentParameters();
    return parameters.BackBufferWidth == width && parameters.BackBufferHeight == height;
}

// The log lines that begin with the word, without it; other lines (focus changes the display sends
// meanwhile) may stand between them.
std::vector<std::string> linesOf(const std::string& log, const std::string& word) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < log.size()) {
        size_t end = log.find('\n', start);
        std::string line = log.substr(start, end - start);
        if (line.rfind(word + " ", 0) == 0) {
            lines.push_back(line.substr(word.size() + 1));
        }
        start = end == std::string::npos ? log.size() : end + 1;
    }
    return lines;
}

TEST_F(RunLoopWindowTest, WindowedInputFullscreenToggleAndClose) {
    auto* app = new ScriptedApplication();
    app->setFullscreen(false);
    app->steps = {
        // The centred window at 80% of the desktop in the design's aspect.
        [] { return clientIs(1536, 864); },
        [] {
            EXPECT_STREQ(SDL_GetWindowTitle(SDL_GL_GetCurrentWindow()), "Tally Town Vadudevir test");
            // Captioned, not sizable, not topmost, centred: the outer size adds the fixed frame (3)
            // on every side and the caption (23).
            EXPECT_EQ(static_cast<DWORD>(GetWindowLongW(tarn::mainWindowHandle, GWL_STYLE)), 0x96CA0000u);
            EXPECT_FALSE(GetWindowLongW(tarn::mainWindowHandle, GWL_EXSTYLE) & WS_EX_TOPMOST);
            EXPECT_TRUE(windowRectIs({189, 153, 1731, 1046}));
            typeKey(SDLK_a, "a");
            typeKey(SDLK_LEFT, nullptr);
            typeKey(SDLK_F5, nullptr);
            typeKey(SDLK_0, "0");
            // Text from an input method, outside the Basic Multilingual Plane: two WM_CHAR halves.
            pushText("\xF0\x9F\x98\x80");
            typeKey(SDLK_RETURN, nullptr);
            typeKey(SDLK_TAB, nullptr);
            typeKey(SDLK_ESCAPE, nullptr);
            click(100, 200);
            return true;
        },
        [app] {
            const std::vector<std::string> expected = {"keyDown 30",
                                                       "text a",
                                                       "keyUp 30",
                                                       "keyDown 19",
                                                       "keyUp 19",
                                                       "keyDown 7",
                                                       "keyUp 7",
                                                       "keyDown 56",
                                                       "text 0",
                                                       "keyUp 56",
                                                       "text \xF0\x9F\x98\x80",
                                                       "keyDown 16",
                                                       "keyUp 16",
                                                       "keyDown 0",
                                                       "keyUp 0",
                                                       "keyDown 2",
                                                       "keyUp 2",
                                                       "down 100,200 256",
                                                       "up 100,200 256"};
            EXPECT_EQ(app->inputCalls(), expected);
            EXPECT_EQ(app->lastDesignPoint, glm::vec2(125.0f, 250.0f));
            altReturn();
            return true;
        },
        [app] {
            EXPECT_TRUE(app->isFullscreen());
            EXPECT_TRUE(tarn::Platform::instance().isFullscreen());
            return clientIs(1920, 1200);
        },
        [app] {
            EXPECT_TRUE(backBufferIs(1920, 1200));
            EXPECT_EQ(app->getViewport(), tarn::Rect(0, 60, 1920, 1080));
            EXPECT_TRUE(GetWindowLongW(tarn::mainWindowHandle, GWL_EXSTYLE) & WS_EX_TOPMOST);
            altReturn();
            return true;
        },
        [app] {
            EXPECT_FALSE(app->isFullscreen());
            return clientIs(1536, 864);
        },
        [app] {
            EXPECT_TRUE(backBufferIs(1536, 864));
            EXPECT_EQ(app->getViewport(), tarn::Rect(0, 0, 1536, 864));
            EXPECT_EQ(app->inputCalls().size(), 19u) << "Alt+Return is no key press of the game";
            SDL_Event close{};
            close.type = SDL_WINDOWEVENT;
            close.window.windowID = windowId();
            close.window.event = SDL_WINDOWEVENT_CLOSE;
            push(close);
            return true;
        },
    };

    testing::internal::CaptureStdout();
    runToTheEnd(app);
    std::string log = testing::internal::GetCapturedStdout();

    EXPECT_EQ(app->step, app->steps.size());
    EXPECT_EQ(app->setups, 1);
    EXPECT_TRUE(app->isExitRequested());
    // The pass of the close request finishes its frame; then the loop ends.
    EXPECT_EQ(app->framesAfterExitRequest, 1);
    // Once at the request, once more after the last frame.
    EXPECT_EQ(app->exits, 2);
    // The window is only minimised, its class is gone.
    EXPECT_TRUE(IsWindow(tarn::mainWindowHandle));
    EXPECT_FALSE(UnregisterClassW(tarn::windowClassName, GetModuleHandleW(nullptr)));
    EXPECT_NE(log.find("WM_CREATE event\n"), std::string::npos);
    EXPECT_EQ(linesOf(log, "WM_CHAR"), (std::vector<std::string>{"a", "0", "\xF0\x9F\x98\x80"}));
    const std::vector<std::string> viewport = {
        "input_d:0.000000 0.000000",
        "input_k:1.250000 1.250000",
        "content:1920.000000 1080.000000",
        "screen:1920.000000 1200.000000",
        "content_size:1920.000000 1080.000000",
        "input_d:0.000000 60.000000",
        "input_k:1.000000 1.000000",
        "input_d:0.000000 0.000000",
        "input_k:1.250000 1.250000",
    };
    EXPECT_EQ(linesOf(log, "Application::calculateViewport"), viewport);
}

TEST_F(RunLoopWindowTest, FullscreenStartCoversTheScreenAndAltF4Closes) {
    auto* app = new ScriptedApplication();
    app->steps = {
        [] { return clientIs(1920, 1200); },
        [app] {
            EXPECT_EQ(static_cast<DWORD>(GetWindowLongW(tarn::mainWindowHandle, GWL_STYLE)),
                      WS_POPUP | WS_VISIBLE);
            EXPECT_EQ(app->getViewport(), tarn::Rect(0, 60, 1920, 1080));
            // A click in the bar above the design area maps above the design's top edge.
            click(960, 30);
            return true;
        },
        [app] {
            EXPECT_EQ(app->lastDesignPoint, glm::vec2(960.0f, -30.0f));
            pushKey(SDLK_F4, KMOD_LALT, true);
            return true;
        },
    };
    testing::internal::CaptureStdout();
    runToTheEnd(app);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(app->step, app->steps.size());
    EXPECT_TRUE(app->isExitRequested());
    EXPECT_EQ(app->framesAfterExitRequest, 1);
    EXPECT_TRUE(app->inputCalls().size() == 2u) << "Alt+F4 reaches no key handler";
}

LRESULT foreignProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcW(window, message, wParam, lParam);
}

TEST_F(RunLoopWindowTest, AClassLeftRegisteredIsReplacedAfterOneRetry) {
    WNDCLASSEXW stale{};
    stale.cbSize = sizeof(stale);
    stale.lpfnWndProc = foreignProcedure;
    stale.lpszClassName = tarn::windowClassName;
    ASSERT_NE(RegisterClassExW(&stale), 0);

    auto* app = new ScriptedApplication();
    // The case is about the class alone.
    app->startSmallAndWindowed();
    app->steps = {[app] {
        app->requestExit();
        return true;
    }};
    testing::internal::CaptureStdout();
    runToTheEnd(app);
    std::string log = testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("Error: Can't register window class TARNWNDCLASS\ntrying again\n"), std::string::npos)
        << log;
    // The window runs on the shell's own procedure, not on the one of the stale class.
    EXPECT_NE(log.find("WM_CREATE event\n"), std::string::npos) << log;
    EXPECT_EQ(app->frames, 1);
}

} // namespace
