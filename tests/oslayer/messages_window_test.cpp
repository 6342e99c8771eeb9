// The layer's Win32 messages from synthetic SDL events, its window placement and its Direct3D 9
// device on a real (virtual) display.

#include "oslayer/OpenGlKeptLoaded.h"
#include "oslayer/d3d9.h"
#include "oslayer/win32.h"

#include <SDL.h>
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

// Synthetic SDL events go into SDL's queue, and the tests check the Win32 messages that come out.
// Those can be seen in two places: as the queued messages that PeekMessageW returns, and in this
// shared record of what reached the window procedure, whether dispatched or sent directly. The
// fixture registers a class, creates a window and waits for its first paint before the record is
// emptied, so a test starts from a quiet window. A test then pushes events, drains the queue,
// which also dispatches, and compares. The last test instead draws through a Direct3D device and
// reads the pixels back with OpenGL.
std::vector<MSG> received;

// Recording comes before handling, so a message that the default procedure sends in turn stands
// after its cause: Alt+F4 gives WM_SYSKEYDOWN, then WM_CLOSE. WM_CLOSE is kept from the default
// procedure, which would destroy the window that the rest of a test still needs.
LRESULT recordingProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    MSG m{};
    m.hwnd = window;
    m.message = message;
    m.wParam = wParam;
    m.lParam = lParam;
    received.push_back(m);
    if (message == WM_CLOSE) {
        return 0; // the window stays
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

constexpr const WCHAR* kMessagesClassName = u"TESTWNDCLASS";
// The placement test compares the stored style with this value bit for bit, so the layer has to
// hand back what creation was given.
constexpr DWORD kCaptioned = WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;

class LayerWindowTest : public testing::Test {
protected:
    // The class has to exist before the window can be created. The record is emptied before
    // creation and again at the end of settle(), which drops the creation and showing messages. A
    // failed assertion here skips the test body, but TearDown still runs.
    void SetUp() override {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof(windowClass);
        windowClass.lpfnWndProc = recordingProcedure;
        windowClass.lpszClassName = kMessagesClassName;
        ASSERT_NE(RegisterClassExW(&windowClass), 0);
        received.clear();
        // Outer 646 x 509 with the frame and caption: a 640 x 480 client area.
        window = CreateWindowExW(0, kMessagesClassName, u"layer test", kCaptioned, 100, 100, 646, 509,
                                 GetDesktopWindow(), nullptr, GetModuleHandleW(nullptr));
        ASSERT_NE(window, nullptr) << oslayer::lastErrorText();
        sdlWindowId = SDL_GetWindowID(SDL_GetWindowFromID(1)) ? 1 : 0;
        // The events need SDL's own window number, which the Win32 handle does not give. SDL
        // numbers windows upwards, so the highest live number found is the window created last,
        // even if others are open.
        for (Uint32 id = 1; id < 64; ++id) {
            if (SDL_GetWindowFromID(id) != nullptr) {
                sdlWindowId = id;
            }
        }
        settle();
    }

    // The window is destroyed before its class is unregistered, and the name must be free again
    // because the next SetUp registers the same one. The last drain takes leftover messages out of
    // the queue, which the following test would otherwise read as its own.
    void TearDown() override {
        DestroyWindow(window);
        UnregisterClassW(kMessagesClassName, nullptr);
        drain();
    }

    // Waits until the display has shown the window (its first WM_PAINT, within a generous half
    // minute) and drops what showing it caused.
    void settle() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        bool painted = false;
        // The inner loop empties the queue even after the paint has been seen. The short sleep
        // lets the display work between looks instead of keeping a processor busy.
        while (!painted && std::chrono::steady_clock::now() < deadline) {
            MSG m{};
            while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
                painted = painted || (m.message == WM_PAINT && m.hwnd == window);
                DispatchMessageW(&m);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_TRUE(painted) << "the window was never shown";
        // Draining dispatches, and so fills the record once more; clearing it has to come second.
        drain();
        received.clear();
    }

    // Takes everything off the queue, in order, and dispatches it, so a call also adds to the
    // record of the window procedure. WM_PAINT is dispatched like the rest, since it would
    // otherwise keep coming back, but is left out of the result because its timing belongs to the
    // display.
    std::vector<MSG> drain() {
        std::vector<MSG> messages;
        MSG m{};
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
            if (m.message != WM_PAINT) {
                messages.push_back(m);
            }
            DispatchMessageW(&m);
        }
        return messages;
    }

    // The queued messages of the given kinds only.
    std::vector<MSG> drainOnly(std::initializer_list<UINT> kinds) {
        // The whole queue is emptied here too: messages of other kinds are dispatched and then
        // dropped, so a second call cannot find them. Kinds must not be listed twice, or a match
        // would be returned twice.
        std::vector<MSG> kept;
        for (const MSG& m : drain()) {
            for (UINT kind : kinds) {
                if (m.message == kind) {
                    kept.push_back(m);
                }
            }
        }
        return kept;
    }

    // SDL copies the event into its queue, so a local one is enough; a result of 1 means it was
    // queued and not filtered out. The scancode stays zero, which leaves the key code as the only
    // thing to translate from.
    void pushKey(SDL_Keycode key, Uint16 mod, bool pressed) {
        SDL_Event event{};
        event.type = pressed ? SDL_KEYDOWN : SDL_KEYUP;
        event.key.windowID = sdlWindowId;
        event.key.state = pressed ? SDL_PRESSED : SDL_RELEASED;
        event.key.keysym.sym = key;
        event.key.keysym.mod = mod;
        ASSERT_EQ(SDL_PushEvent(&event), 1);
    }

    // The event holds its text in a fixed array, so longer text would be cut off there, still with
    // its closing zero. The callers pass one UTF-8 character at a time.
    void pushText(const char* text) {
        SDL_Event event{};
        event.type = SDL_TEXTINPUT;
        event.text.windowID = sdlWindowId;
        SDL_strlcpy(event.text.text, text, sizeof(event.text.text));
        ASSERT_EQ(SDL_PushEvent(&event), 1);
    }

    void pushWindowEvent(Uint8 kind) {
        SDL_Event event{};
        event.type = SDL_WINDOWEVENT;
        event.window.windowID = sdlWindowId;
        event.window.event = kind;
        ASSERT_EQ(SDL_PushEvent(&event), 1);
    }

    HWND window = nullptr;
    // Events pushed with this number are the ones the layer can match to the window above; zero is
    // no SDL window.
    Uint32 sdlWindowId = 0;
};

// One row pairs an SDL key event with the single Win32 message it must become.
struct KeyCase {
    const char* name;
    SDL_Keycode key;
    Uint16 mod;
    bool pressed;
    UINT message;
    WPARAM virtualKey;
};

TEST_F(LayerWindowTest, KeysBecomeVirtualKeyMessagesFromTheirKeyCodes) {
    const KeyCase cases[] = {
        {"a", SDLK_a, KMOD_NONE, true, WM_KEYDOWN, 'A'},
        {"a released", SDLK_a, KMOD_NONE, false, WM_KEYUP, 'A'},
        {"shifted a", SDLK_a, KMOD_LSHIFT, true, WM_KEYDOWN, 'A'},
        {"Left", SDLK_LEFT, KMOD_NONE, true, WM_KEYDOWN, VK_LEFT},
        {"F5", SDLK_F5, KMOD_NONE, true, WM_KEYDOWN, VK_F5},
        {"0", SDLK_0, KMOD_NONE, true, WM_KEYDOWN, '0'},
        {"Return", SDLK_RETURN, KMOD_NONE, true, WM_KEYDOWN, VK_RETURN},
        {"keypad Enter", SDLK_KP_ENTER, KMOD_NONE, true, WM_KEYDOWN, VK_RETURN},
        {"Tab", SDLK_TAB, KMOD_NONE, false, WM_KEYUP, VK_TAB},
        {"Escape", SDLK_ESCAPE, KMOD_NONE, true, WM_KEYDOWN, VK_ESCAPE},
        // Alt held: system keys.
        {"Alt+Return released", SDLK_RETURN, KMOD_LALT, false, WM_SYSKEYUP, VK_RETURN},
        {"Alt+F4 pressed", SDLK_F4, KMOD_RALT, true, WM_SYSKEYDOWN, VK_F4},
        {"Alt itself", SDLK_LALT, KMOD_NONE, false, WM_SYSKEYUP, VK_MENU},
    };
    // The modifier state does not decide alone: the last row releases Alt with no modifier set, as
    // SDL reports it, and still expects a system key message.
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        pushKey(c.key, c.mod, c.pressed);
        // WM_CHAR is among the kinds so that the count of one also proves that a key event types
        // nothing by itself; characters come from text events.
        std::vector<MSG> keys = drainOnly({WM_KEYDOWN, WM_KEYUP, WM_SYSKEYDOWN, WM_SYSKEYUP, WM_CHAR});
        ASSERT_EQ(keys.size(), 1u);
        EXPECT_EQ(keys[0].message, c.message);
        EXPECT_EQ(keys[0].wParam, c.virtualKey);
        EXPECT_EQ(keys[0].hwnd, window);
        // The high word of lParam carries the key flags. The Alt flag must agree with the kind of
        // message, and the up flag with the release, so Alt+Return released has both and a plain
        // pressed key has neither.
        bool altFlag = (HIWORD(static_cast<std::uintptr_t>(keys[0].lParam)) & KF_ALTDOWN) != 0;
        EXPECT_EQ(altFlag, c.message == WM_SYSKEYDOWN || c.message == WM_SYSKEYUP);
        bool upFlag = (HIWORD(static_cast<std::uintptr_t>(keys[0].lParam)) & KF_UP) != 0;
        EXPECT_EQ(upFlag, !c.pressed);
    }
    // A key the engine has no virtual key for gives no message.
    pushKey(SDLK_F13, KMOD_NONE, true);
    EXPECT_TRUE(drainOnly({WM_KEYDOWN, WM_SYSKEYDOWN}).empty());
}

TEST_F(LayerWindowTest, TypedTextComesAsOneCharMessagePerUtf16Unit) {
    pushText("a");
    pushText("\xC3\xA9");
    pushText("\xF0\x9F\x98\x80");
    std::vector<MSG> chars = drainOnly({WM_CHAR});
    std::vector<WPARAM> units;
    for (const MSG& m : chars) {
        units.push_back(m.wParam);
        EXPECT_EQ(m.hwnd, window);
    }
    // The two bytes C3 A9 are the one unit E9. The four-byte character is U+1F600, beyond 16 bits:
    // less 0x10000 it is 0xF600, whose upper ten bits 0x3D give D83D and lower ten 0x200 give
    // DE00.
    EXPECT_EQ(units, (std::vector<WPARAM>{'a', 0xE9, 0xD83D, 0xDE00}));

    // Alt+a is a system key and types nothing; AltGr types. Alt counts as held where its key events
    // stand in the queue.
    pushKey(SDLK_LALT, KMOD_LALT, true);
    pushText("a");
    pushKey(SDLK_LALT, KMOD_NONE, false);
    pushKey(SDLK_RALT, KMOD_RALT, true);
    pushText("@");
    pushKey(SDLK_RALT, KMOD_NONE, false);
    // All six events are queued before the first is translated. Asking for the keyboard's present
    // state would therefore give one answer for both texts, while following the queue drops the
    // "a" under left Alt and keeps the "@" under right Alt.
    std::vector<MSG> typed = drainOnly({WM_CHAR});
    ASSERT_EQ(typed.size(), 1u);
    EXPECT_EQ(typed[0].wParam, static_cast<WPARAM>('@'));
}

TEST_F(LayerWindowTest, MousePointsArePackedAsSignedWords) {
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.windowID = sdlWindowId;
    motion.motion.x = -4;
    motion.motion.y = 300;
    SDL_PushEvent(&motion);
    const Uint8 buttons[] = {SDL_BUTTON_LEFT, SDL_BUTTON_LEFT, SDL_BUTTON_RIGHT, SDL_BUTTON_RIGHT,
                             SDL_BUTTON_MIDDLE};
    // Even steps press and odd ones release, so the fifth is a middle press. The step number is
    // added to the coordinates, which tells the events apart later.
    for (int i = 0; i < 5; ++i) {
        SDL_Event button{};
        button.type = (i % 2 == 0) ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        button.button.windowID = sdlWindowId;
        button.button.button = buttons[i];
        button.button.x = 100 + i;
        button.button.y = 200 + i;
        SDL_PushEvent(&button);
    }
    std::vector<MSG> mouse =
        drainOnly({WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP, WM_RBUTTONDOWN, WM_RBUTTONUP});
    // One motion and four left and right button events make five; the middle press must not turn
    // up as any of these kinds.
    ASSERT_EQ(mouse.size(), 5u);
    const UINT kinds[] = {WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP, WM_RBUTTONDOWN, WM_RBUTTONUP};
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(mouse[i].message, kinds[i]);
    }
    // As 16-bit words, -4 is FFFC in the low half and 300 is 012C in the high half. Reading x back
    // needs the signed macro, since LOWORD would give 65532.
    EXPECT_EQ(mouse[0].lParam, MAKELPARAM(-4, 300));
    EXPECT_EQ(GET_X_LPARAM(mouse[0].lParam), -4);
    EXPECT_EQ(GET_Y_LPARAM(mouse[0].lParam), 300);
    EXPECT_EQ(LOWORD(static_cast<std::uintptr_t>(mouse[1].lParam)), 100);
    EXPECT_EQ(HIWORD(static_cast<std::uintptr_t>(mouse[1].lParam)), 200);
    // The last message is the right release from step 3, hence 100 + 3 and 200 + 3.
    EXPECT_EQ(GET_X_LPARAM(mouse[4].lParam), 103);
    EXPECT_EQ(GET_Y_LPARAM(mouse[4].lParam), 203);
}

// A notch is WHEEL_DELTA, positive away from the user (or to the right); a flipped ("natural") wheel
// is turned back, a finer one sends parts of a notch, and an axis that did not turn sends nothing.
TEST_F(LayerWindowTest, WheelTurnsBecomeWheelMessagesInPartsOfANotch) {
    const struct {
        const char* name;
        float x;
        float y;
        Uint32 direction;
        std::vector<std::pair<UINT, int>> messages;
    } cases[] = {
        {"away from the user", 0, 1, SDL_MOUSEWHEEL_NORMAL, {{WM_MOUSEWHEEL, 120}}},
        {"two notches towards", 0, -2, SDL_MOUSEWHEEL_NORMAL, {{WM_MOUSEWHEEL, -240}}},
        {"flipped", 0, 1, SDL_MOUSEWHEEL_FLIPPED, {{WM_MOUSEWHEEL, -120}}},
        {"a quarter notch", 0, 0.25f, SDL_MOUSEWHEEL_NORMAL, {{WM_MOUSEWHEEL, 30}}},
        {"tilted right", 1, 0, SDL_MOUSEWHEEL_NORMAL, {{WM_MOUSEHWHEEL, 120}}},
        {"both at once", -1, 1, SDL_MOUSEWHEEL_NORMAL, {{WM_MOUSEWHEEL, 120}, {WM_MOUSEHWHEEL, -120}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SDL_Event event{};
        event.type = SDL_MOUSEWHEEL;
        event.wheel.windowID = sdlWindowId;
        // The whole-number fields lose fractions: a quarter notch becomes 0 there and survives
        // only in the precise fields, from which 0.25 times 120 gives 30.
        event.wheel.x = static_cast<Sint32>(c.x);
        event.wheel.y = static_cast<Sint32>(c.y);
        event.wheel.preciseX = c.x;
        event.wheel.preciseY = c.y;
        event.wheel.direction = c.direction;
        ASSERT_EQ(SDL_PushEvent(&event), 1);
        std::vector<std::pair<UINT, int>> got;
        for (const MSG& m : drainOnly({WM_MOUSEWHEEL, WM_MOUSEHWHEEL})) {
            got.emplace_back(m.message, GET_WHEEL_DELTA_WPARAM(m.wParam));
            EXPECT_EQ(m.hwnd, window);
        }
        // Order counts as well: when both axes turn in one event, the vertical message comes
        // before the horizontal one.
        EXPECT_EQ(got, c.messages);
    }
}

TEST_F(LayerWindowTest, CloseBoxAndFocusAreSentToTheWindowProcedure) {
    pushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
    pushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
    pushWindowEvent(SDL_WINDOWEVENT_CLOSE);
    // Sent, not queued: the run loop never sees them.
    EXPECT_TRUE(drainOnly({WM_ACTIVATEAPP, WM_CLOSE}).empty());
    // The display may send focus changes of its own meanwhile (other test windows come and go), so
    // the three pushed events are looked for in order among whatever focus messages arrived.
    const std::vector<std::pair<UINT, WPARAM>> expected = {
        {WM_ACTIVATEAPP, FALSE}, {WM_ACTIVATEAPP, TRUE}, {WM_CLOSE, 0}};
    // Counts how far the expected list has been matched; it moves on only at the next expected
    // message, so strays are passed over. With TRUE, FALSE, TRUE, CLOSE recorded, the first TRUE
    // is skipped and the count still reaches 3.
    size_t found = 0;
    int closes = 0;
    for (const MSG& m : received) {
        if (m.message == WM_CLOSE) {
            ++closes;
            EXPECT_EQ(m.hwnd, window);
        }
        // The bound is tested first, as messages may follow after the list is complete and there
        // is then no entry to compare with.
        if (found < expected.size() && m.message == expected[found].first &&
            (m.message == WM_CLOSE || m.wParam == expected[found].second)) {
            ++found;
        }
    }
    EXPECT_EQ(found, expected.size());
    // The ordered search would not notice a second close, so closes are counted apart.
    EXPECT_EQ(closes, 1);
    EXPECT_TRUE(IsWindow(window));
}

// What reached the procedure of keys and closing, without what the display sends meanwhile (focus).
std::vector<UINT> keyAndCloseMessages() {
    std::vector<UINT> kinds;
    for (const MSG& m : received) {
        if (m.message == WM_SYSKEYDOWN || m.message == WM_KEYDOWN || m.message == WM_CLOSE) {
            kinds.push_back(m.message);
        }
    }
    return kinds;
}

// The drain dispatches the system key to the recording procedure, which passes it to the default
// one, and that sends WM_CLOSE back. As the close is swallowed, the same window serves for the
// second half.
TEST_F(LayerWindowTest, AltF4ClosesThroughTheDefaultProcedure) {
    pushKey(SDLK_F4, KMOD_LALT, true);
    drain();
    EXPECT_EQ(keyAndCloseMessages(), (std::vector<UINT>{WM_SYSKEYDOWN, WM_CLOSE}));
    // F4 alone closes nothing.
    received.clear();
    pushKey(SDLK_F4, KMOD_NONE, true);
    drain();
    EXPECT_EQ(keyAndCloseMessages(), (std::vector<UINT>{WM_KEYDOWN}));
}

TEST_F(LayerWindowTest, QuitMessagesComeFromPostQuitMessageAndSignals) {
    PostQuitMessage(3);
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    // PeekMessageW reports WM_QUIT like other messages and does not end the loop, so one drain
    // collects both. The first carries the exit code 3 and belongs to no window; the one from
    // SDL's quit event carries 0.
    std::vector<MSG> quits = drainOnly({WM_QUIT});
    ASSERT_EQ(quits.size(), 2u);
    EXPECT_EQ(quits[0].wParam, 3u);
    EXPECT_EQ(quits[0].hwnd, nullptr);
    EXPECT_EQ(quits[1].wParam, 0u);
}

TEST_F(LayerWindowTest, NoRemovePeekLeavesTheMessageQueued) {
    PostMessageW(window, WM_CLOSE, 0, 0);
    MSG peeked{};
    ASSERT_TRUE(PeekMessageW(&peeked, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(peeked.message, WM_CLOSE);
    // Exactly one is left: the peek neither removed the message nor queued a copy.
    EXPECT_EQ(drainOnly({WM_CLOSE}).size(), 1u);
}

// Dispatches what the display sends until the client area has the size, for a generous half minute
// at most; returns the client area as it then is.
RECT waitForClientRect(HWND window, LONG width, LONG height) {
    // Window sizes change only once the display has answered, so the size is polled. After a
    // timeout the last size read is returned, and the caller's comparison then shows what it was.
    RECT client{};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
        MSG m{};
        // WM_PAINT comes back until a dispatch validates the window, as on its model.
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
            DispatchMessageW(&m);
        }
        GetClientRect(window, &client);
        if (client.right == width && client.bottom == height) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return client;
}

TEST_F(LayerWindowTest, CaptionedRectanglesHoldTheFrameAndPopupsCoverTheirRectangle) {
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1920);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 1200);
    RECT desktop{};
    ASSERT_TRUE(GetWindowRect(GetDesktopWindow(), &desktop));
    EXPECT_EQ(desktop.right, 1920);
    EXPECT_EQ(desktop.bottom, 1200);

    RECT client = waitForClientRect(window, 640, 480);
    EXPECT_EQ(client.right, 640);
    EXPECT_EQ(client.bottom, 480);
    EXPECT_EQ(GetWindowLongW(window, GWL_STYLE), static_cast<LONG>(kCaptioned));

    // The fullscreen mode of the shell: a topmost popup over the whole screen.
    SetWindowLongW(window, GWL_STYLE, static_cast<LONG>(WS_POPUP | WS_VISIBLE));
    // The style is changed first, and SWP_FRAMECHANGED makes the new frame count for this
    // placement. A popup without a caption has no frame to subtract, so the client area is the
    // full 1920 x 1200.
    SetWindowPos(window, HWND_TOPMOST, 0, 0, 1920, 1200, SWP_FRAMECHANGED);
    client = waitForClientRect(window, 1920, 1200);
    EXPECT_EQ(client.right, 1920);
    EXPECT_EQ(client.bottom, 1200);
    EXPECT_TRUE(GetWindowLongW(window, GWL_EXSTYLE) & WS_EX_TOPMOST);

    SetWindowLongW(window, GWL_STYLE, static_cast<LONG>(kCaptioned));
    // The frame takes 6 columns and 29 rows, as at creation: 806 - 6 is 800 and 629 - 29 is 600.
    SetWindowPos(window, HWND_NOTOPMOST, 10, 10, 806, 629, SWP_FRAMECHANGED);
    client = waitForClientRect(window, 800, 600);
    EXPECT_EQ(client.right, 800);
    EXPECT_EQ(client.bottom, 600);
    EXPECT_FALSE(GetWindowLongW(window, GWL_EXSTYLE) & WS_EX_TOPMOST);
}

TEST_F(LayerWindowTest, CreationSendsWmCreateAndNeedsARegisteredClass) {
    received.clear();
    HWND second =
        CreateWindowExW(0, kMessagesClassName, u"second", WS_POPUP, 0, 0, 64, 64, nullptr, nullptr, nullptr);
    ASSERT_NE(second, nullptr);
    // Nothing is pumped before this check, so WM_CREATE must have been sent from within the
    // creating call. In the same way WM_DESTROY has to be in the record once DestroyWindow
    // returns.
    ASSERT_FALSE(received.empty());
    EXPECT_EQ(received.front().message, WM_CREATE);
    EXPECT_TRUE(DestroyWindow(second));
    EXPECT_FALSE(IsWindow(second));
    EXPECT_EQ(received.back().message, WM_DESTROY);

    EXPECT_EQ(CreateWindowExW(0, u"NOSUCHCLASS", u"", WS_POPUP, 0, 0, 64, 64, nullptr, nullptr, nullptr),
              nullptr);
    EXPECT_EQ(GetLastError(), ERROR_CANNOT_FIND_WND_CLASS);
    // One class name, one registration.
    WNDCLASSEXW again{};
    again.cbSize = sizeof(again);
    again.lpfnWndProc = recordingProcedure;
    again.lpszClassName = kMessagesClassName;
    // Zero is the failure value of a registration; the fixture's own class holds the name.
    EXPECT_EQ(RegisterClassExW(&again), 0);
    EXPECT_EQ(GetLastError(), ERROR_CLASS_ALREADY_EXISTS);
}

// OpenGL counts rows from the bottom, so y does too, unlike Direct3D rectangles. The back buffer
// is read, which shows drawing before it is presented, and the bytes are reordered from RGBA to
// compare with D3DCOLOR values.
std::uint32_t pixelAt(int x, int y) {
    unsigned char rgba[4] = {};
    glReadBuffer(GL_BACK);
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    return D3DCOLOR_ARGB(rgba[3], rgba[0], rgba[1], rgba[2]);
}

TEST_F(LayerWindowTest, DeviceClearsAndPresentsOnTheWindowsContext) {
    IDirect3D9* direct3d = Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_NE(direct3d, nullptr);
    // Another interface version than the SDK's is refused with null.
    EXPECT_EQ(Direct3DCreate9(31), nullptr);

    D3DPRESENT_PARAMETERS parameters{};
    parameters.Windowed = TRUE;
    parameters.SwapEffect = D3DSWAPEFFECT_DISCARD;
    parameters.hDeviceWindow = window;
    parameters.BackBufferWidth = 640;
    parameters.BackBufferHeight = 480;
    IDirect3DDevice9* device = nullptr;
    ASSERT_EQ(direct3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window,
                                     D3DCREATE_SOFTWARE_VERTEXPROCESSING, &parameters, &device),
              D3D_OK)
        << oslayer::lastErrorText();
    ASSERT_NE(device, nullptr);

    EXPECT_EQ(device->BeginScene(), D3D_OK);
    // Scenes do not nest: a second begin fails and leaves the first open, so the EndScene below
    // succeeds once and then fails.
    EXPECT_EQ(device->BeginScene(), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, D3DCOLOR_ARGB(255, 255, 0, 0), 1.0f, 0), D3D_OK);
    EXPECT_EQ(pixelAt(10, 10), D3DCOLOR_ARGB(255, 255, 0, 0));
    // A rectangle in back-buffer rows from the top: the top-left corner only.
    D3DRECT corner{0, 0, 20, 20};
    EXPECT_EQ(device->Clear(1, &corner, D3DCLEAR_TARGET, D3DCOLOR_ARGB(255, 0, 0, 255), 1.0f, 0), D3D_OK);
    // Row 475 from the bottom of 480 is row 4 from the top, inside the corner's 20 rows. Row 5
    // from the bottom is row 474 from the top and keeps the red of the full clear.
    EXPECT_EQ(pixelAt(5, 475), D3DCOLOR_ARGB(255, 0, 0, 255));
    EXPECT_EQ(pixelAt(5, 5), D3DCOLOR_ARGB(255, 255, 0, 0));
    EXPECT_EQ(device->EndScene(), D3D_OK);
    EXPECT_EQ(device->EndScene(), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    EXPECT_EQ(device->TestCooperativeLevel(), D3D_OK);
    parameters.BackBufferWidth = 320;
    EXPECT_EQ(device->Reset(&parameters), D3D_OK);

    // With neither a focus window nor a device window there is nothing to draw on, so creation
    // fails and the output pointer stays null.
    IDirect3DDevice9* none = nullptr;
    parameters.hDeviceWindow = nullptr;
    EXPECT_EQ(direct3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, nullptr, 0, &parameters, &none),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(none, nullptr);

    // Release returns the references left. Zero for the device and then for the interface shows
    // that neither the reset nor the failed creation kept one.
    EXPECT_EQ(device->Release(), 0u);
    EXPECT_EQ(direct3d->Release(), 0u);
}

} // namespace
