// Window classes and windows of the layer on SDL windows: styles, placement, metrics, cursor and
// message boxes.

#include "oslayer/OsWindow.h"
#include "oslayer/Signals.h"

#include <SDL.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <pthread.h>
#include <sys/prctl.h>
#include <unistd.h>

struct OsModule {};

namespace {

// Windows draws a fixed frame and a caption around the client area of a captioned window; here the
// window manager does. These are the sizes the outer rectangle of a captioned style accounts for.
constexpr int kFixedFrame = 3;
constexpr int kCaption = 23;
constexpr int kIcon = 32;
constexpr int kSmallIcon = 16;

OsModule theModule;

// Handles count up from the desktop's and are never handed out twice (a 64-bit count does not wrap).
constexpr std::uintptr_t kDesktopNumber = 0x10010;
const HWND desktop = reinterpret_cast<HWND>(kDesktopNumber);
std::uintptr_t lastNumber = kDesktopNumber;

// SDL turns SIGINT and SIGTERM into a quit, which ends the run loop the way closing the window does,
// with the game stored and the players saved. A closed terminal or a logout (SIGHUP) and SIGQUIT end
// the game the same way: they are passed on as SIGTERM.
void endAsTerminated(int) {
    const int saved = errno;
    ::kill(::getpid(), SIGTERM);
    errno = saved;
}

// Only while SDL handles SIGTERM itself, and only for a signal left at its default action: one
// inherited as ignored (nohup) stays ignored, and a handler of the program's own is kept.
void endOnHangupAndQuit() {
    struct sigaction terminate {};
    if (::sigaction(SIGTERM, nullptr, &terminate) != 0) {
        return;
    }
    const bool handled = (terminate.sa_flags & SA_SIGINFO) != 0 ||
                         (terminate.sa_handler != SIG_DFL && terminate.sa_handler != SIG_IGN);
    if (!handled) {
        return;
    }
    for (int which : {SIGHUP, SIGQUIT}) {
        oslayer::replaceDefaultSignalAction(which, endAsTerminated, SA_RESTART);
    }
}

HWND newWindowHandle() {
    return reinterpret_cast<HWND>(++lastNumber);
}

struct WindowClass {
    UINT style = 0;
    WNDPROC procedure = nullptr;
};

std::map<std::u16string, WindowClass>& classes() {
    static auto* registered = new std::map<std::u16string, WindowClass>();
    return *registered;
}

// Live windows in creation order; a handle finds its window here until DestroyWindow.
std::vector<std::unique_ptr<OsWindow>>& windows() {
    static auto* live = new std::vector<std::unique_ptr<OsWindow>>();
    return *live;
}

bool hasCaption(DWORD style) {
    return (style & WS_CAPTION) == WS_CAPTION;
}

void applyVisibility(OsWindow& window) {
    if (window.style & WS_VISIBLE) {
        SDL_ShowWindow(window.sdlWindow);
    } else {
        SDL_HideWindow(window.sdlWindow);
    }
}

// The path of icon resource N at a size of S pixels.
std::string iconPath(std::uintptr_t resource, int size) {
    return "data/icons/" + std::to_string(resource) + "-" + std::to_string(size) + ".bmp";
}

// Every size of an icon resource that has its file, smallest first, as ARGB8888 pictures.
std::vector<SDL_Surface*> iconSizes(WORD resource) {
    std::vector<int> sizes;
    const std::string prefix = std::to_string(resource) + "-";
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("data/icons", error)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(prefix, 0) != 0 || entry.path().extension() != ".bmp") {
            continue;
        }
        const std::string digits = name.substr(prefix.size(), name.size() - prefix.size() - 4);
        if (!digits.empty() && digits.size() <= 4 &&
            digits.find_first_not_of("0123456789") == std::string::npos) {
            sizes.push_back(std::stoi(digits));
        }
    }
    std::sort(sizes.begin(), sizes.end());
    std::vector<SDL_Surface*> pictures;
    for (int size : sizes) {
        SDL_Surface* loaded = SDL_LoadBMP(iconPath(resource, size).c_str());
        SDL_Surface* picture =
            loaded ? SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ARGB8888, 0) : nullptr;
        SDL_FreeSurface(loaded);
        if (picture != nullptr) {
            pictures.push_back(picture);
        }
    }
    return pictures;
}

// Whether a window manager's frame surrounds the window, as SDL last heard of it.
bool framed(OsWindow& window) {
    int top = 0;
    int left = 0;
    int bottom = 0;
    int right = 0;
    SDL_GetWindowBordersSize(window.sdlWindow, &top, &left, &bottom, &right);
    const bool result = top > 0 || left > 0 || bottom > 0 || right > 0;
    window.framedOnce = window.framedOnce || result;
    return result;
}

// A window manager reports a new frame (its _NET_FRAME_EXTENTS) a moment after the caption comes or
// goes, and SDL places the client by the frame it last heard of: a full screen placed before the
// report lands a caption's height too high (20 pixels under openbox), a window after it that much too
// low. Waits for the report, a short while at most. Without a window manager there is never a frame,
// and a window that was never framed is not waited for.
void awaitFrame(OsWindow& window) {
    const bool captioned = hasCaption(window.style);
    const Uint32 deadline = SDL_GetTicks() + 500;
    while (framed(window) != captioned && (!captioned || window.framedOnce) &&
           !SDL_TICKS_PASSED(SDL_GetTicks(), deadline)) {
        // The report is an X event: SDL reads it while pumping; the events stay queued for the layer.
        SDL_PumpEvents();
        SDL_Delay(5);
    }
}

void placeClient(OsWindow& window, const RECT& outer) {
    awaitFrame(window);
    RECT client = oslayer::clientFromOuter(window.style, outer);
    int width = std::max(1, static_cast<int>(client.right - client.left));
    int height = std::max(1, static_cast<int>(client.bottom - client.top));
    SDL_SetWindowSize(window.sdlWindow, width, height);
    SDL_SetWindowPosition(window.sdlWindow, client.left, client.top);
}

} // namespace

namespace oslayer {

bool ensureVideo() {
    static bool started = false;
    static bool displayless = false;
    if (started) {
        return true;
    }
    if (displayless) {
        return false;
    }
    // Closing the window is the window procedure's decision (WM_CLOSE), not a quit of the process;
    // SDL_QUIT then only comes from signals, which end the run loop through WM_QUIT.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        setErrorText(std::string("no display: ") + SDL_GetError());
        return false;
    }
    // Without a display SDL falls back to drivers that draw nowhere: a window there would run
    // unseen until killed. They count only when asked for by name.
    const char* driver = SDL_GetCurrentVideoDriver();
    const char* asked = SDL_getenv("SDL_VIDEODRIVER");
    const std::string name = driver ? driver : "";
    if ((name == "offscreen" || name == "dummy") && !(asked && name == asked)) {
        setErrorText("no display: none can be opened (SDL offers only its " + name + " video driver)");
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        // Asked again, the answer would be the same.
        displayless = true;
        return false;
    }
    started = true;
    endOnHangupAndQuit();
    return true;
}

OsWindow* liveWindow(HWND window) {
    if (window == nullptr || window == desktop) {
        return nullptr;
    }
    for (const auto& live : windows()) {
        if (live->handle == window) {
            return live.get();
        }
    }
    return nullptr;
}

HWND windowForSdlId(Uint32 sdlWindowId) {
    for (const auto& live : windows()) {
        if (live->sdlWindowId == sdlWindowId) {
            return live->handle;
        }
    }
    return windows().empty() ? nullptr : windows().front()->handle;
}

SDL_Window* sdlWindowOf(HWND window) {
    OsWindow* live = liveWindow(window);
    return live ? live->sdlWindow : nullptr;
}

void showWindowIcon(const OsWindow& window) {
    // SDL gives a window one picture: the big icon, which window managers scale for their lists.
    HICON icon = window.bigIcon ? window.bigIcon : window.smallIcon;
    if (window.sdlWindow == nullptr || icon == nullptr || icon->surface == nullptr) {
        return;
    }
    SDL_SetWindowIcon(window.sdlWindow, icon->surface);
    std::vector<SDL_Surface*> pictures = iconSizes(icon->resource);
    giveIconSizes(window.sdlWindow, pictures);
    for (SDL_Surface* picture : pictures) {
        SDL_FreeSurface(picture);
    }
}

RECT outerFromClient(DWORD style, const RECT& client) {
    if (!hasCaption(style)) {
        return client;
    }
    return {client.left - kFixedFrame, client.top - kFixedFrame - kCaption, client.right + kFixedFrame,
            client.bottom + kFixedFrame};
}

RECT clientFromOuter(DWORD style, const RECT& outer) {
    if (!hasCaption(style)) {
        return outer;
    }
    return {outer.left + kFixedFrame, outer.top + kFixedFrame + kCaption, outer.right - kFixedFrame,
            outer.bottom - kFixedFrame};
}

} // namespace oslayer

HMODULE GetModuleHandleW(LPCWSTR moduleName) {
    return moduleName == nullptr ? &theModule : nullptr;
}

ATOM RegisterClassExW(const WNDCLASSEXW* windowClass) {
    if (windowClass == nullptr || windowClass->cbSize != sizeof(WNDCLASSEXW) ||
        windowClass->lpfnWndProc == nullptr || windowClass->lpszClassName == nullptr ||
        windowClass->lpszClassName[0] == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::u16string name(windowClass->lpszClassName);
    if (classes().count(name) != 0) {
        SetLastError(ERROR_CLASS_ALREADY_EXISTS);
        return 0;
    }
    classes()[name] = WindowClass{windowClass->style, windowClass->lpfnWndProc};
    return static_cast<ATOM>(0xC000 + classes().size());
}

BOOL UnregisterClassW(LPCWSTR className, HINSTANCE) {
    if (className == nullptr || classes().erase(std::u16string(className)) == 0) {
        SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
        return FALSE;
    }
    return TRUE;
}

HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y,
                     int width, int height, HWND, HMENU, HINSTANCE) {
    if (className == nullptr) {
        SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
        return nullptr;
    }
    auto found = classes().find(std::u16string(className));
    if (found == classes().end()) {
        SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
        oslayer::setErrorText("window class not registered");
        return nullptr;
    }
    if (!oslayer::ensureVideo()) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    auto window = std::make_unique<OsWindow>();
    window->procedure = found->second.procedure;
    window->style = style;
    window->exStyle = exStyle;
    RECT client = oslayer::clientFromOuter(style, RECT{x, y, x + width, y + height});
    // No SDL_WINDOW_ALLOW_HIGHDPI: window pixels are client pixels.
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN;
    if (!hasCaption(style)) {
        flags |= SDL_WINDOW_BORDERLESS;
    }
    if (exStyle & WS_EX_TOPMOST) {
        flags |= SDL_WINDOW_ALWAYS_ON_TOP;
    }
    std::string title = oslayer::toUtf8(windowName);
    window->sdlWindow = SDL_CreateWindow(title.c_str(), client.left, client.top,
                                         std::max(1, static_cast<int>(client.right - client.left)),
                                         std::max(1, static_cast<int>(client.bottom - client.top)), flags);
    if (window->sdlWindow == nullptr) {
        oslayer::setErrorText(std::string("SDL_CreateWindow: ") + SDL_GetError());
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    window->sdlWindowId = SDL_GetWindowID(window->sdlWindow);
    window->handle = newWindowHandle();
    HWND handle = window->handle;
    OsWindow* made = window.get();
    windows().push_back(std::move(window));
    if (SendMessageW(handle, WM_CREATE, 0, 0) == -1) {
        oslayer::setErrorText("WM_CREATE refused the window");
        DestroyWindow(handle);
        return nullptr;
    }
    if (style & WS_VISIBLE) {
        SDL_ShowWindow(made->sdlWindow);
        made->needsPaint = true;
    }
    return handle;
}

BOOL DestroyWindow(HWND window) {
    OsWindow* live = oslayer::liveWindow(window);
    if (live == nullptr) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    SendMessageW(window, WM_DESTROY, 0, 0);
    SDL_DestroyWindow(live->sdlWindow);
    auto& all = windows();
    all.erase(std::remove_if(all.begin(), all.end(), [live](const auto& w) { return w.get() == live; }),
              all.end());
    return TRUE;
}

BOOL ShowWindow(HWND window, int command) {
    OsWindow* live = oslayer::liveWindow(window);
    if (live == nullptr) {
        return FALSE;
    }
    BOOL wasVisible = (live->style & WS_VISIBLE) ? TRUE : FALSE;
    switch (command) {
    case SW_HIDE:
        live->style &= ~WS_VISIBLE;
        SDL_HideWindow(live->sdlWindow);
        break;
    case SW_MINIMIZE:
        live->style |= WS_VISIBLE;
        SDL_MinimizeWindow(live->sdlWindow);
        break;
    case SW_SHOWNORMAL:
    case SW_RESTORE:
        live->style |= WS_VISIBLE;
        SDL_ShowWindow(live->sdlWindow);
        SDL_RestoreWindow(live->sdlWindow);
        break;
    default:
        live->style |= WS_VISIBLE;
        SDL_ShowWindow(live->sdlWindow);
        break;
    }
    return wasVisible;
}

BOOL IsIconic(HWND window) {
    OsWindow* live = oslayer::liveWindow(window);
    return live != nullptr && (SDL_GetWindowFlags(live->sdlWindow) & SDL_WINDOW_MINIMIZED) != 0 ? TRUE
                                                                                                : FALSE;
}

BOOL IsWindowVisible(HWND window) {
    OsWindow* live = oslayer::liveWindow(window);
    if (live == nullptr || (live->style & WS_VISIBLE) == 0) {
        return FALSE;
    }
    // A window unmapped behind the layer's back is hidden. A minimised one stays visible, as in its
    // model, though a window manager unmaps it too.
    const Uint32 flags = SDL_GetWindowFlags(live->sdlWindow);
    return (flags & SDL_WINDOW_HIDDEN) == 0 || (flags & SDL_WINDOW_MINIMIZED) != 0 ? TRUE : FALSE;
}

HMONITOR MonitorFromWindow(HWND window, DWORD flags) {
    OsWindow* live = oslayer::liveWindow(window);
    const int display = live != nullptr ? SDL_GetWindowDisplayIndex(live->sdlWindow) : -1;
    if (display >= 0) {
        return reinterpret_cast<HMONITOR>(static_cast<std::uintptr_t>(display) + 1);
    }
    return flags == MONITOR_DEFAULTTONULL ? nullptr : reinterpret_cast<HMONITOR>(std::uintptr_t{1});
}

BOOL CloseWindow(HWND window) {
    OsWindow* live = oslayer::liveWindow(window);
    if (live == nullptr) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    SDL_MinimizeWindow(live->sdlWindow);
    return TRUE;
}

BOOL SetWindowTextW(HWND window, LPCWSTR text) {
    OsWindow* live = oslayer::liveWindow(window);
    if (live == nullptr) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    SDL_SetWindowTitle(live->sdlWindow, oslayer::toUtf8(text).c_str());
    return TRUE;
}

LONG SetWindowLongW(HWND window, int index, LONG value) {
    OsWindow* live = oslayer::liveWindow(window);
    if (live == nullptr) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    DWORD newValue = static_cast<DWORD>(value);
    DWORD previous = 0;
    if (index == GWL_STYLE) {
        previous = live->style;
        live->style = newValue;
        SDL_SetWindowBordered(live->sdlWindow, hasCaption(newValue) ? SDL_TRUE : SDL_FALSE);
        if ((previous ^ newValue) & WS_VISIBLE) {
            applyVisibility(*live);
        }
    } else if (index == GWL_EXSTYLE) {
        previous = live->exStyle;
        live->exStyle = newValue;
        SDL_SetWindowAlwaysOnTop(live->sdlWindow, (newValue & WS_EX_TOPMOST) ? SDL_TRUE : SDL_FALSE);
    } else {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return static_cast<LONG>(previous);
}

LONG GetWindowLongW(HWND window, int index) {
    OsWindow* live = oslayer::liveWindow(window);
    if (live == nullptr) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    if (index == GWL_STYLE) {
        return static_cast<LONG>(live->style);
    }
    if (index == GWL_EXSTYLE) {
        return static_cast<LONG>(live->exStyle);
    }
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
}

BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int width, int height, UINT flags) {
    OsWindow* live = oslayer::liveWindow(window);
    if (live == nullptr) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    if (!(flags & SWP_NOZORDER)) {
        if (insertAfter == HWND_TOPMOST) {
            live->exStyle |= WS_EX_TOPMOST;
            SDL_SetWindowAlwaysOnTop(live->sdlWindow, SDL_TRUE);
        } else if (insertAfter == HWND_NOTOPMOST) {
            live->exStyle &= ~WS_EX_TOPMOST;
            SDL_SetWindowAlwaysOnTop(live->sdlWindow, SDL_FALSE);
        }
    }
    RECT outer{};
    GetWindowRect(window, &outer);
    if (!(flags & SWP_NOMOVE)) {
        outer = {x, y, x + (outer.right - outer.left), y + (outer.bottom - outer.top)};
    }
    if (!(flags & SWP_NOSIZE)) {
        outer.right = outer.left + width;
        outer.bottom = outer.top + height;
    }
    placeClient(*live, outer);
    live->needsPaint = true;
    return TRUE;
}

BOOL GetWindowRect(HWND window, RECT* rect) {
    if (rect == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (window == desktop) {
        *rect = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
        return TRUE;
    }
    OsWindow* live = oslayer::liveWindow(window);
    if (live == nullptr) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    SDL_GetWindowPosition(live->sdlWindow, &x, &y);
    SDL_GetWindowSize(live->sdlWindow, &width, &height);
    *rect = oslayer::outerFromClient(live->style, RECT{x, y, x + width, y + height});
    return TRUE;
}

BOOL GetClientRect(HWND window, RECT* rect) {
    OsWindow* live = oslayer::liveWindow(window);
    if (live == nullptr || rect == nullptr) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    int width = 0;
    int height = 0;
    SDL_GetWindowSize(live->sdlWindow, &width, &height);
    *rect = {0, 0, width, height};
    return TRUE;
}

BOOL IsWindow(HWND window) {
    return oslayer::liveWindow(window) != nullptr || window == desktop;
}

BOOL ValidateRect(HWND window, const RECT*) {
    OsWindow* live = oslayer::liveWindow(window);
    if (live == nullptr) {
        return FALSE;
    }
    // The frame redraws the whole client area, so any validation covers it all.
    live->needsPaint = false;
    return TRUE;
}

int GetSystemMetrics(int index) {
    switch (index) {
    case SM_CXSCREEN:
    case SM_CYSCREEN: {
        SDL_DisplayMode mode{};
        if (!oslayer::ensureVideo() || SDL_GetDesktopDisplayMode(0, &mode) != 0) {
            return 0;
        }
        return index == SM_CXSCREEN ? mode.w : mode.h;
    }
    case SM_CXFIXEDFRAME:
    case SM_CYFIXEDFRAME:
        return kFixedFrame;
    case SM_CYCAPTION:
        return kCaption;
    case SM_CXICON:
    case SM_CYICON:
        return kIcon;
    case SM_CXSMICON:
    case SM_CYSMICON:
        return kSmallIcon;
    default:
        return 0;
    }
}

HWND GetDesktopWindow() {
    return desktop;
}

HANDLE LoadImageW(HINSTANCE, LPCWSTR name, UINT type, int width, int height, UINT) {
    const auto number = reinterpret_cast<std::uintptr_t>(name);
    // A resource given by number: its "name" is a number below 0x10000, as MAKEINTRESOURCEW makes it.
    if (type != IMAGE_ICON || number == 0 || number > 0xFFFF) {
        SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
        return nullptr;
    }
    width = width > 0 ? width : kIcon;
    height = height > 0 ? height : kIcon;
    const std::string path = iconPath(number, width);
    SDL_Surface* loaded = SDL_LoadBMP(path.c_str());
    if (loaded == nullptr) {
        oslayer::setErrorText(path + ": " + SDL_GetError());
        SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
        return nullptr;
    }
    SDL_Surface* picture = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(loaded);
    if (picture == nullptr) {
        oslayer::setErrorText(path + ": " + SDL_GetError());
        SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
        return nullptr;
    }
    return new OsIcon{picture, static_cast<WORD>(number)};
}

BOOL DestroyIcon(HICON icon) {
    if (icon == nullptr) {
        return FALSE;
    }
    SDL_FreeSurface(icon->surface);
    delete icon;
    return TRUE;
}

HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR name) {
    if (instance != nullptr || name != IDC_ARROW || !oslayer::ensureVideo()) {
        SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
        return nullptr;
    }
    // Shared, like the system's own cursors: loaded once and never freed.
    static OsCursor* arrow = nullptr;
    if (arrow == nullptr) {
        SDL_Cursor* cursor = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW);
        if (cursor == nullptr) {
            return nullptr;
        }
        arrow = new OsCursor{cursor};
    }
    return arrow;
}

HCURSOR SetCursor(HCURSOR cursor) {
    static HCURSOR current = nullptr;
    HCURSOR previous = current;
    current = cursor;
    if (cursor != nullptr && cursor->sdlCursor != nullptr) {
        SDL_SetCursor(cursor->sdlCursor);
    }
    return previous;
}

int ShowCursor(BOOL show) {
    // The display counter of its model: the cursor shows while it is zero or more.
    static int counter = 0;
    counter += show ? 1 : -1;
    if (oslayer::ensureVideo()) {
        SDL_ShowCursor(counter >= 0 ? SDL_ENABLE : SDL_DISABLE);
    }
    return counter;
}

namespace {

// Set on the thread that shows a message box while it does: the process that shows it.
thread_local pid_t boxOwner = 0;

// SDL shows a box from a process of its own, forked for it, and waits for it: a program ended
// (SIGTERM from a launcher or a logout) while its box shows would leave the box behind, showing words
// about a program that is gone. Forked while a box is being shown, the child ends with its parent.
void boxEndsWithItsProgram() {
    if (boxOwner == 0) {
        return;
    }
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The parent may have ended before the line above.
    if (::getppid() != boxOwner) {
        ::_exit(1);
    }
}

} // namespace

int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
    static const bool childrenWatched = ::pthread_atfork(nullptr, nullptr, boxEndsWithItsProgram) == 0;
    (void)childrenWatched;
    Uint32 flags = SDL_MESSAGEBOX_INFORMATION;
    if ((type & 0xF0) == MB_ICONERROR) {
        flags = SDL_MESSAGEBOX_ERROR;
    } else if ((type & 0xF0) == MB_ICONWARNING) {
        flags = SDL_MESSAGEBOX_WARNING;
    }
    // As on Windows, 0 when no box could be shown (no display): the caller has to say it another way.
    boxOwner = ::getpid();
    const int shown = SDL_ShowSimpleMessageBox(flags, oslayer::toUtf8(caption).c_str(),
                                               oslayer::toUtf8(text).c_str(), oslayer::sdlWindowOf(owner));
    boxOwner = 0;
    if (shown != 0) {
        oslayer::setErrorText(SDL_GetError());
        return 0;
    }
    return IDOK;
}

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
    return MessageBoxW(owner, oslayer::toUtf16(text ? text : "").c_str(),
                       oslayer::toUtf16(caption ? caption : "").c_str(), type);
}

HWND GetActiveWindow() {
    for (const auto& live : windows()) {
        if (live->sdlWindow != nullptr && (SDL_GetWindowFlags(live->sdlWindow) & SDL_WINDOW_INPUT_FOCUS)) {
            return live->handle;
        }
    }
    return nullptr;
}
