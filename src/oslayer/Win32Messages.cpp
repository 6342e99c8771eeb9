// The thread's message queue, fed from SDL events: key, character, mouse, wheel, close and focus messages
// packed as Windows packs them, and the default window procedure.

#include "oslayer/OsWindow.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <string>

namespace {

std::deque<MSG>& queue() {
    static auto* messages = new std::deque<MSG>();
    return *messages;
}

void post(HWND window, UINT message, WPARAM wParam, LPARAM lParam, DWORD time) {
    MSG entry{};
    entry.hwnd = window;
    entry.message = message;
    entry.wParam = wParam;
    entry.lParam = lParam;
    entry.time = time;
    int x = 0;
    int y = 0;
    SDL_GetGlobalMouseState(&x, &y);
    entry.pt = {x, y};
    queue().push_back(entry);
}

// The left Alt as of the last key event translated: text events follow their key events in the queue,
// while SDL's own modifier state is already that of the last event pumped.
bool leftAltHeld = false;

// Virtual keys follow the key code (the layout's meaning), not the scan code: 'a' is VK 'A' on any
// layout that types an a there.
WPARAM virtualKey(SDL_Keycode key) {
    if (key >= SDLK_a && key <= SDLK_z) {
        return static_cast<WPARAM>('A' + (key - SDLK_a));
    }
    if (key >= SDLK_0 && key <= SDLK_9) {
        return static_cast<WPARAM>('0' + (key - SDLK_0));
    }
    if (key >= SDLK_F1 && key <= SDLK_F12) {
        return VK_F1 + static_cast<WPARAM>(key - SDLK_F1);
    }
    if (key >= SDLK_KP_1 && key <= SDLK_KP_9) {
        return VK_NUMPAD0 + 1 + static_cast<WPARAM>(key - SDLK_KP_1);
    }
    switch (key) {
    case SDLK_BACKSPACE:
        return VK_BACK;
    case SDLK_TAB:
        return VK_TAB;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
        return VK_RETURN;
    case SDLK_LSHIFT:
    case SDLK_RSHIFT:
        return VK_SHIFT;
    case SDLK_LCTRL:
    case SDLK_RCTRL:
        return VK_CONTROL;
    case SDLK_LALT:
    case SDLK_RALT:
        return VK_MENU;
    case SDLK_PAUSE:
        return VK_PAUSE;
    case SDLK_CAPSLOCK:
        return VK_CAPITAL;
    case SDLK_ESCAPE:
        return VK_ESCAPE;
    case SDLK_SPACE:
        return VK_SPACE;
    case SDLK_PAGEUP:
        return VK_PRIOR;
    case SDLK_PAGEDOWN:
        return VK_NEXT;
    case SDLK_END:
        return VK_END;
    case SDLK_HOME:
        return VK_HOME;
    case SDLK_LEFT:
        return VK_LEFT;
    case SDLK_UP:
        return VK_UP;
    case SDLK_RIGHT:
        return VK_RIGHT;
    case SDLK_DOWN:
        return VK_DOWN;
    case SDLK_INSERT:
        return VK_INSERT;
    case SDLK_DELETE:
        return VK_DELETE;
    case SDLK_KP_0:
        return VK_NUMPAD0;
    case SDLK_KP_MULTIPLY:
        return VK_MULTIPLY;
    case SDLK_KP_PLUS:
        return VK_ADD;
    case SDLK_KP_MINUS:
        return VK_SUBTRACT;
    case SDLK_KP_PERIOD:
        return VK_DECIMAL;
    case SDLK_KP_DIVIDE:
        return VK_DIVIDE;
    case SDLK_SEMICOLON:
        return VK_OEM_1;
    case SDLK_EQUALS:
        return VK_OEM_PLUS;
    case SDLK_COMMA:
        return VK_OEM_COMMA;
    case SDLK_MINUS:
        return VK_OEM_MINUS;
    case SDLK_PERIOD:
        return VK_OEM_PERIOD;
    case SDLK_SLASH:
        return VK_OEM_2;
    case SDLK_BACKQUOTE:
        return VK_OEM_3;
    case SDLK_LEFTBRACKET:
        return VK_OEM_4;
    case SDLK_BACKSLASH:
        return VK_OEM_5;
    case SDLK_RIGHTBRACKET:
        return VK_OEM_6;
    case SDLK_QUOTE:
        return VK_OEM_7;
    default:
        return 0;
    }
}

void translateKey(const SDL_KeyboardEvent& key, bool pressed) {
    leftAltHeld = (key.keysym.mod & KMOD_LALT) != 0;
    WPARAM vk = virtualKey(key.keysym.sym);
    if (vk == 0) {
        return;
    }
    // Keys pressed or released with Alt held, and Alt itself, are system keys: Alt+Return then
    // reaches the run loop as WM_SYSKEYUP and never as a key press of the game.
    bool alt = (key.keysym.mod & KMOD_ALT) != 0 || vk == VK_MENU;
    UINT message = pressed ? (alt ? WM_SYSKEYDOWN : WM_KEYDOWN) : (alt ? WM_SYSKEYUP : WM_KEYUP);
    std::uint32_t flags = 1u | ((static_cast<std::uint32_t>(key.keysym.scancode) & 0xFF) << 16);
    if (alt) {
        flags |= static_cast<std::uint32_t>(KF_ALTDOWN) << 16;
    }
    if (!pressed || key.repeat) {
        flags |= static_cast<std::uint32_t>(KF_REPEAT) << 16;
    }
    if (!pressed) {
        flags |= static_cast<std::uint32_t>(KF_UP) << 16;
    }
    post(oslayer::windowForSdlId(key.windowID), message, vk,
         static_cast<LPARAM>(static_cast<std::int32_t>(flags)), key.timestamp);
}

// Typed text arrives as one WM_CHAR per UTF-16 unit: a character outside the Basic Multilingual
// Plane takes two, its high surrogate first.
void translateText(const SDL_TextInputEvent& text) {
    // With the left Alt held a key is a system key and types nothing (its model sends WM_SYSCHAR);
    // the right Alt stays AltGr, which types.
    if (leftAltHeld) {
        return;
    }
    HWND window = oslayer::windowForSdlId(text.windowID);
    for (char16_t unit : oslayer::toUtf16(text.text)) {
        post(window, WM_CHAR, unit, 1, text.timestamp);
    }
}

WPARAM buttonState(Uint32 state) {
    WPARAM flags = 0;
    if (state & SDL_BUTTON_LMASK) {
        flags |= MK_LBUTTON;
    }
    if (state & SDL_BUTTON_RMASK) {
        flags |= MK_RBUTTON;
    }
    return flags;
}

void translateButton(const SDL_MouseButtonEvent& button, bool pressed) {
    UINT message = 0;
    if (button.button == SDL_BUTTON_LEFT) {
        message = pressed ? WM_LBUTTONDOWN : WM_LBUTTONUP;
    } else if (button.button == SDL_BUTTON_RIGHT) {
        message = pressed ? WM_RBUTTONDOWN : WM_RBUTTONUP;
    } else {
        return;
    }
    post(oslayer::windowForSdlId(button.windowID), message, buttonState(SDL_GetMouseState(nullptr, nullptr)),
         MAKELPARAM(button.x, button.y), button.timestamp);
}

// A wheel turned away from the user, or to the right, is positive, as in its model; a flipped
// ("natural") wheel is turned back. Wheels finer than a notch send parts of WHEEL_DELTA. The point
// is on the screen, as in its model.
void translateWheel(const SDL_MouseWheelEvent& wheel) {
    const float flip = wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
    const struct {
        UINT message;
        float turned;
    } axes[] = {{WM_MOUSEWHEEL, wheel.preciseY}, {WM_MOUSEHWHEEL, wheel.preciseX}};
    int x = 0;
    int y = 0;
    SDL_GetGlobalMouseState(&x, &y);
    for (const auto& axis : axes) {
        const long delta = std::lround(std::clamp(axis.turned * flip, -273.0f, 273.0f) * WHEEL_DELTA);
        if (delta != 0) {
            post(oslayer::windowForSdlId(wheel.windowID), axis.message,
                 MAKEWPARAM(static_cast<int>(buttonState(SDL_GetMouseState(nullptr, nullptr))),
                            static_cast<int>(delta)),
                 MAKELPARAM(x, y), wheel.timestamp);
        }
    }
}

// The close box and focus changes are sent to the window procedure, not queued, as its model does:
// the run loop never sees them.
void translateWindowEvent(const SDL_WindowEvent& event) {
    HWND window = oslayer::windowForSdlId(event.windowID);
    switch (event.event) {
    case SDL_WINDOWEVENT_CLOSE:
        SendMessageW(window, WM_CLOSE, 0, 0);
        break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        SendMessageW(window, WM_ACTIVATEAPP, TRUE, 0);
        break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        SendMessageW(window, WM_ACTIVATEAPP, FALSE, 0);
        break;
    case SDL_WINDOWEVENT_MOVED:
    case SDL_WINDOWEVENT_DISPLAY_CHANGED: {
        // Where the window lies, and so the display it is on, may have changed.
        int x = 0;
        int y = 0;
        if (OsWindow* live = oslayer::liveWindow(window)) {
            SDL_GetWindowPosition(live->sdlWindow, &x, &y);
        }
        post(window, WM_MOVE, 0, MAKELPARAM(x, y), event.timestamp);
        break;
    }
    case SDL_WINDOWEVENT_EXPOSED:
    case SDL_WINDOWEVENT_SHOWN:
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_SIZE_CHANGED:
        // Whatever the window showed may be gone: its pixels are asked for again.
        if (OsWindow* live = oslayer::liveWindow(window)) {
            live->needsPaint = true;
        }
        break;
    default:
        break;
    }
}

bool matches(const MSG& message, HWND window, UINT filterMin, UINT filterMax) {
    if (window != nullptr && message.hwnd != window) {
        return false;
    }
    if (filterMin == 0 && filterMax == 0) {
        return true;
    }
    return message.message >= filterMin && message.message <= filterMax;
}

} // namespace

namespace oslayer {

void translateEvent(const SDL_Event& event) {
    switch (event.type) {
    case SDL_KEYDOWN:
        translateKey(event.key, true);
        break;
    case SDL_KEYUP:
        translateKey(event.key, false);
        break;
    case SDL_TEXTINPUT:
        translateText(event.text);
        break;
    case SDL_MOUSEMOTION:
        post(windowForSdlId(event.motion.windowID), WM_MOUSEMOVE, buttonState(event.motion.state),
             MAKELPARAM(event.motion.x, event.motion.y), event.motion.timestamp);
        break;
    case SDL_MOUSEBUTTONDOWN:
        translateButton(event.button, true);
        break;
    case SDL_MOUSEBUTTONUP:
        translateButton(event.button, false);
        break;
    case SDL_MOUSEWHEEL:
        translateWheel(event.wheel);
        break;
    case SDL_WINDOWEVENT:
        translateWindowEvent(event.window);
        break;
    case SDL_QUIT:
        PostQuitMessage(0);
        break;
    default:
        break;
    }
}

} // namespace oslayer

BOOL PeekMessageW(MSG* message, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags) {
    if (message == nullptr) {
        return FALSE;
    }
    if (SDL_WasInit(SDL_INIT_EVENTS) != 0) {
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
            oslayer::translateEvent(event);
        }
    }
    auto& messages = queue();
    // Messages for a window destroyed meanwhile are dropped on the way.
    for (auto it = messages.begin(); it != messages.end();) {
        it = (it->hwnd != nullptr && !oslayer::liveWindow(it->hwnd)) ? messages.erase(it) : it + 1;
    }
    for (auto it = messages.begin(); it != messages.end(); ++it) {
        if (matches(*it, window, filterMin, filterMax)) {
            *message = *it;
            if (removeFlags & PM_REMOVE) {
                messages.erase(it);
            }
            return TRUE;
        }
    }
    // Like its model, WM_PAINT is made up only when nothing else is waiting.
    if (filterMin == 0 && filterMax == 0) {
        HWND candidate = window != nullptr ? window : oslayer::windowForSdlId(0);
        OsWindow* live = oslayer::liveWindow(candidate);
        if (live != nullptr && live->needsPaint) {
            *message = MSG{};
            message->hwnd = candidate;
            message->message = WM_PAINT;
            message->time = SDL_GetTicks();
            return TRUE;
        }
    }
    return FALSE;
}

DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE*, BOOL, DWORD milliseconds, DWORD) {
    if (count != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0xFFFFFFFF;
    }
    if (!queue().empty()) {
        return WAIT_OBJECT_0;
    }
    if (OsWindow* live = oslayer::liveWindow(oslayer::windowForSdlId(0));
        live != nullptr && live->needsPaint) {
        return WAIT_OBJECT_0;
    }
    if (SDL_WasInit(SDL_INIT_EVENTS) == 0) {
        Sleep(milliseconds);
        return WAIT_TIMEOUT;
    }
    SDL_Event event;
    if (milliseconds == INFINITE) {
        if (SDL_WaitEvent(&event) == 0) {
            return WAIT_TIMEOUT;
        }
    } else {
        const int timeout = milliseconds > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(milliseconds);
        if (SDL_WaitEventTimeout(&event, timeout) == 0) {
            return WAIT_TIMEOUT;
        }
    }
    oslayer::translateEvent(event);
    return WAIT_OBJECT_0;
}

BOOL TranslateMessage(const MSG*) {
    return FALSE;
}

LRESULT DispatchMessageW(const MSG* message) {
    if (message == nullptr) {
        return 0;
    }
    OsWindow* live = oslayer::liveWindow(message->hwnd);
    if (live == nullptr || live->procedure == nullptr) {
        return 0;
    }
    return live->procedure(message->hwnd, message->message, message->wParam, message->lParam);
}

BOOL PostMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (window != nullptr && !oslayer::liveWindow(window)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    post(window, message, wParam, lParam, SDL_GetTicks());
    return TRUE;
}

LRESULT SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    OsWindow* live = oslayer::liveWindow(window);
    if (live == nullptr || live->procedure == nullptr) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    return live->procedure(window, message, wParam, lParam);
}

void PostQuitMessage(int exitCode) {
    post(nullptr, WM_QUIT, static_cast<WPARAM>(exitCode), 0, SDL_GetTicks());
}

LRESULT DefWindowProcW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    OsWindow* live = oslayer::liveWindow(window);
    if (live == nullptr) {
        return 0;
    }
    switch (message) {
    case WM_CLOSE:
        DestroyWindow(window);
        return 0;
    case WM_SYSKEYDOWN:
        // Alt+F4 closes the window the way the system menu does: through WM_CLOSE.
        if (wParam == VK_F4 && (HIWORD(static_cast<std::uintptr_t>(lParam)) & KF_ALTDOWN)) {
            SendMessageW(window, WM_CLOSE, 0, 0);
        }
        return 0;
    case WM_PAINT:
        live->needsPaint = false;
        return 0;
    case WM_SETICON: {
        HICON& slot = wParam == ICON_BIG ? live->bigIcon : live->smallIcon;
        HICON previous = slot;
        slot = reinterpret_cast<HICON>(lParam);
        // The window shows its big icon where it has one: a small icon set beside it changes nothing
        // on the display, and every size of the icon would be loaded and sent again for nothing.
        if (wParam == ICON_BIG || live->bigIcon == nullptr) {
            oslayer::showWindowIcon(*live);
        }
        return reinterpret_cast<LRESULT>(previous);
    }
    default:
        return 0;
    }
}
