#pragma once

// The platform layer's Win32 subset: just the types, constants, messages and calls the engine's shell
// uses, implemented on SDL2. Strings are UTF-16 in char16_t units (wchar_t is 32 bits here), so
// text outside the Basic Multilingual Plane travels as surrogate pairs just as it does on Windows.
//
// Provides:
// - window classes and top-level windows: create, destroy, show, minimise, title, style and extended
//   style (caption or borderless, always on top), position and size, outer and client rectangles,
//   whether a window is minimised or shown, the display it lies on;
// - one message queue fed from SDL: keys (with Alt held, WM_SYSKEYDOWN/UP), typed text as WM_CHAR, mouse
//   moves, the left and right buttons and the wheel (WM_MOUSEWHEEL, tilted or sideways WM_MOUSEHWHEEL),
//   WM_PAINT when the window was exposed, WM_MOVE when it moved (also onto another display), WM_QUIT;
//   the close box
//   and focus changes are sent to the window procedure; posting, sending and the default procedure;
// - screen size and frame metrics, the arrow cursor, message boxes, the last error code;
// - a monotonic millisecond and nanosecond clock, the process's CPU time, Sleep, UTF-8 / UTF-16 conversion,
// the per-user data folder,
//   path joining, directory creation, and opening a link or file with the desktop's opener.
// Leaves out:
// - child windows, menus, dialogs, painting (GDI), icons and other module resources (loading one
//   always fails), the clipboard, timers, and any cursor but the arrow;
// - GetMessage (waiting for a message), per-thread queues (one queue, for the main thread), the middle
//   button; WM_UNICHAR and WM_POWERBROADCAST exist as constants but never arrive;
// - code pages other than UTF-8, file reading and writing (the engine uses the C++ library), and
//   every registry, process and thread call.
//
// Sections: basic types; structures; constants (styles, metrics, messages, virtual keys, misc);
// packing helpers; window classes and windows; messages; system services; layer extensions.

#include <cstdint>

// ---- Basic types ----------------------------------------------------------------------------------

using BOOL = int;
using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using LONG = std::int32_t;
using ULONG = std::uint32_t;
using UINT = std::uint32_t;
using ATOM = std::uint16_t;
using HRESULT = std::int32_t;
using WCHAR = char16_t;
using LPWSTR = WCHAR*;
using LPCWSTR = const WCHAR*;
using LPSTR = char*;
using LPCSTR = const char*;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;
using HANDLE = void*;

constexpr BOOL TRUE = 1;
constexpr BOOL FALSE = 0;

struct OsWindow;
struct OsModule;
struct OsIcon;
struct OsCursor;
struct OsBrush;
struct OsMenu;
struct SECURITY_ATTRIBUTES;
// A window handle is a number that the layer hands out once and never again, not the address of the
// window: a handle kept past DestroyWindow names no window, never one created later at that address.
struct OsWindowHandle;
using HWND = OsWindowHandle*;
using HINSTANCE = OsModule*;
using HMODULE = OsModule*;
using HICON = OsIcon*;
using HCURSOR = OsCursor*;
using HBRUSH = OsBrush*;
using HMENU = OsMenu*;
// A display: its number among SDL's displays plus one, so that none is null.
struct OsMonitorHandle;
using HMONITOR = OsMonitorHandle*;
using LPSECURITY_ATTRIBUTES = SECURITY_ATTRIBUTES*;

using WNDPROC = LRESULT (*)(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// ---- Structures -----------------------------------------------------------------------------------

// Only the whole 64-bit value.
union LARGE_INTEGER {
    std::int64_t QuadPart;
};

struct FILETIME {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
};

struct POINT {
    LONG x;
    LONG y;
};

struct RECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};

struct MSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
};

struct WNDCLASSEXW {
    UINT cbSize;
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCWSTR lpszMenuName;
    LPCWSTR lpszClassName;
    HICON hIconSm;
};

// ---- Constants ------------------------------------------------------------------------------------

// Window styles.
constexpr DWORD WS_POPUP = 0x80000000;
constexpr DWORD WS_VISIBLE = 0x10000000;
constexpr DWORD WS_CLIPSIBLINGS = 0x04000000;
constexpr DWORD WS_CLIPCHILDREN = 0x02000000;
constexpr DWORD WS_CAPTION = 0x00C00000;
constexpr DWORD WS_SYSMENU = 0x00080000;
constexpr DWORD WS_MINIMIZEBOX = 0x00020000;
constexpr DWORD WS_EX_TOPMOST = 0x00000008;

// Class styles.
constexpr UINT CS_VREDRAW = 0x0001;
constexpr UINT CS_HREDRAW = 0x0002;
constexpr UINT CS_OWNDC = 0x0020;

// Window longs, placement and show commands.
constexpr int GWL_STYLE = -16;
constexpr int GWL_EXSTYLE = -20;
constexpr UINT SWP_NOSIZE = 0x0001;
constexpr UINT SWP_NOMOVE = 0x0002;
constexpr UINT SWP_NOZORDER = 0x0004;
constexpr UINT SWP_FRAMECHANGED = 0x0020;
constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_SHOW = 5;
constexpr int SW_MINIMIZE = 6;
constexpr int SW_RESTORE = 9;
constexpr DWORD MONITOR_DEFAULTTONULL = 0;
constexpr DWORD MONITOR_DEFAULTTOPRIMARY = 1;
constexpr DWORD MONITOR_DEFAULTTONEAREST = 2;
inline HWND const HWND_TOPMOST = reinterpret_cast<HWND>(static_cast<std::intptr_t>(-1));
inline HWND const HWND_NOTOPMOST = reinterpret_cast<HWND>(static_cast<std::intptr_t>(-2));

// System metrics.
constexpr int SM_CXSCREEN = 0;
constexpr int SM_CYSCREEN = 1;
constexpr int SM_CYCAPTION = 4;
constexpr int SM_CXFIXEDFRAME = 7;
constexpr int SM_CYFIXEDFRAME = 8;
constexpr int SM_CXICON = 11;
constexpr int SM_CYICON = 12;
constexpr int SM_CXSMICON = 49;
constexpr int SM_CYSMICON = 50;

// Messages.
constexpr UINT WM_CREATE = 0x0001;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_MOVE = 0x0003;
constexpr UINT WM_PAINT = 0x000F;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_ACTIVATEAPP = 0x001C;
constexpr UINT WM_SETICON = 0x0080;
constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT WM_KEYUP = 0x0101;
constexpr UINT WM_CHAR = 0x0102;
constexpr UINT WM_SYSKEYDOWN = 0x0104;
constexpr UINT WM_SYSKEYUP = 0x0105;
constexpr UINT WM_UNICHAR = 0x0109;
constexpr UINT WM_MOUSEMOVE = 0x0200;
constexpr UINT WM_LBUTTONDOWN = 0x0201;
constexpr UINT WM_LBUTTONUP = 0x0202;
constexpr UINT WM_RBUTTONDOWN = 0x0204;
constexpr UINT WM_RBUTTONUP = 0x0205;
constexpr UINT WM_MOUSEWHEEL = 0x020A;
constexpr UINT WM_MOUSEHWHEEL = 0x020E;
constexpr UINT WM_POWERBROADCAST = 0x0218;
constexpr WPARAM PBT_APMSUSPEND = 4;
constexpr UINT PM_NOREMOVE = 0;
constexpr UINT PM_REMOVE = 1;
constexpr DWORD QS_ALLINPUT = 0x04FF;
constexpr DWORD WAIT_OBJECT_0 = 0;
constexpr DWORD WAIT_TIMEOUT = 258;
constexpr DWORD INFINITE = 0xFFFFFFFF;
constexpr WPARAM ICON_SMALL = 0;
constexpr WPARAM ICON_BIG = 1;
constexpr WPARAM MK_LBUTTON = 0x0001;
constexpr WPARAM MK_RBUTTON = 0x0002;
// One notch of a wheel; finer wheels send parts of it.
constexpr int WHEEL_DELTA = 120;
// Flags in the high word of a key message's lParam.
constexpr WORD KF_EXTENDED = 0x0100;
constexpr WORD KF_ALTDOWN = 0x2000;
constexpr WORD KF_REPEAT = 0x4000;
constexpr WORD KF_UP = 0x8000;

// Virtual keys.
constexpr WPARAM VK_BACK = 0x08;
constexpr WPARAM VK_TAB = 0x09;
constexpr WPARAM VK_RETURN = 0x0D;
constexpr WPARAM VK_SHIFT = 0x10;
constexpr WPARAM VK_CONTROL = 0x11;
constexpr WPARAM VK_MENU = 0x12;
constexpr WPARAM VK_PAUSE = 0x13;
constexpr WPARAM VK_CAPITAL = 0x14;
constexpr WPARAM VK_ESCAPE = 0x1B;
constexpr WPARAM VK_SPACE = 0x20;
constexpr WPARAM VK_PRIOR = 0x21;
constexpr WPARAM VK_NEXT = 0x22;
constexpr WPARAM VK_END = 0x23;
constexpr WPARAM VK_HOME = 0x24;
constexpr WPARAM VK_LEFT = 0x25;
constexpr WPARAM VK_UP = 0x26;
constexpr WPARAM VK_RIGHT = 0x27;
constexpr WPARAM VK_DOWN = 0x28;
constexpr WPARAM VK_INSERT = 0x2D;
constexpr WPARAM VK_DELETE = 0x2E;
constexpr WPARAM VK_NUMPAD0 = 0x60;
constexpr WPARAM VK_MULTIPLY = 0x6A;
constexpr WPARAM VK_ADD = 0x6B;
constexpr WPARAM VK_SUBTRACT = 0x6D;
constexpr WPARAM VK_DECIMAL = 0x6E;
constexpr WPARAM VK_DIVIDE = 0x6F;
constexpr WPARAM VK_F1 = 0x70;
constexpr WPARAM VK_F4 = 0x73;
constexpr WPARAM VK_F5 = 0x74;
constexpr WPARAM VK_F12 = 0x7B;
constexpr WPARAM VK_OEM_1 = 0xBA;
constexpr WPARAM VK_OEM_PLUS = 0xBB;
constexpr WPARAM VK_OEM_COMMA = 0xBC;
constexpr WPARAM VK_OEM_MINUS = 0xBD;
constexpr WPARAM VK_OEM_PERIOD = 0xBE;
constexpr WPARAM VK_OEM_2 = 0xBF;
constexpr WPARAM VK_OEM_3 = 0xC0;
constexpr WPARAM VK_OEM_4 = 0xDB;
constexpr WPARAM VK_OEM_5 = 0xDC;
constexpr WPARAM VK_OEM_6 = 0xDD;
constexpr WPARAM VK_OEM_7 = 0xDE;

// Images, cursors, message boxes.
constexpr UINT IMAGE_ICON = 1;
constexpr UINT LR_DEFAULTCOLOR = 0;
constexpr UINT MB_OK = 0x00;
constexpr UINT MB_ICONERROR = 0x10;
constexpr UINT MB_ICONWARNING = 0x30;
constexpr UINT MB_ICONINFORMATION = 0x40;
constexpr int IDOK = 1;

// System services.
constexpr UINT CP_UTF8 = 65001;
constexpr int CSIDL_LOCAL_APPDATA = 0x001C;
constexpr DWORD MAX_PATH = 260;
constexpr HRESULT S_OK = 0;
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005);
constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
constexpr DWORD ERROR_PATH_NOT_FOUND = 3;
constexpr DWORD ERROR_ACCESS_DENIED = 5;
constexpr DWORD ERROR_INVALID_PARAMETER = 87;
constexpr DWORD ERROR_INSUFFICIENT_BUFFER = 122;
constexpr DWORD ERROR_NO_UNICODE_TRANSLATION = 1113;
constexpr DWORD ERROR_ALREADY_EXISTS = 183;
constexpr DWORD ERROR_CLASS_ALREADY_EXISTS = 1410;
constexpr DWORD ERROR_CLASS_DOES_NOT_EXIST = 1411;
constexpr DWORD ERROR_CANNOT_FIND_WND_CLASS = 1407;
constexpr DWORD ERROR_INVALID_WINDOW_HANDLE = 1400;
constexpr DWORD ERROR_RESOURCE_DATA_NOT_FOUND = 1812;
constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr DWORD ERROR_SHARING_VIOLATION = 32;

// ---- Packing helpers ------------------------------------------------------------------------------

inline WORD LOWORD(std::uintptr_t value) {
    return static_cast<WORD>(value & 0xFFFF);
}
inline WORD HIWORD(std::uintptr_t value) {
    return static_cast<WORD>((value >> 16) & 0xFFFF);
}
// The client point of a mouse message: each word is a signed 16-bit coordinate.
inline int GET_X_LPARAM(LPARAM value) {
    return static_cast<std::int16_t>(LOWORD(static_cast<std::uintptr_t>(value)));
}
inline int GET_Y_LPARAM(LPARAM value) {
    return static_cast<std::int16_t>(HIWORD(static_cast<std::uintptr_t>(value)));
}
// How far a wheel message turned, in parts of WHEEL_DELTA: positive away from the user (or to the right).
inline int GET_WHEEL_DELTA_WPARAM(WPARAM value) {
    return static_cast<std::int16_t>(HIWORD(value));
}
inline WPARAM MAKEWPARAM(int low, int high) {
    return static_cast<WPARAM>(static_cast<std::uint32_t>(static_cast<WORD>(low)) |
                               (static_cast<std::uint32_t>(static_cast<WORD>(high)) << 16));
}
inline LPARAM MAKELPARAM(int low, int high) {
    return static_cast<LPARAM>(
        static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<WORD>(low)) |
                                  (static_cast<std::uint32_t>(static_cast<WORD>(high)) << 16)));
}
inline LPCWSTR MAKEINTRESOURCEW(WORD id) {
    return reinterpret_cast<LPCWSTR>(static_cast<std::uintptr_t>(id));
}
inline LPCWSTR const IDC_ARROW = MAKEINTRESOURCEW(32512);

// ---- Window classes and windows -------------------------------------------------------------------

HMODULE GetModuleHandleW(LPCWSTR moduleName);
ATOM RegisterClassExW(const WNDCLASSEXW* windowClass);
// Windows keep what they took from their class, so a class can be unregistered while they live.
BOOL UnregisterClassW(LPCWSTR className, HINSTANCE instance);
// The position and size are the outer rectangle; a style with a caption adds the fixed frame and the
// caption of GetSystemMetrics around the client area. Sends WM_CREATE before the window is shown.
HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y,
                     int width, int height, HWND parent, HMENU menu, HINSTANCE instance);
BOOL DestroyWindow(HWND window);
BOOL ShowWindow(HWND window, int command);
// Minimises the window; it is not destroyed.
BOOL CloseWindow(HWND window);
BOOL SetWindowTextW(HWND window, LPCWSTR text);
LONG SetWindowLongW(HWND window, int index, LONG value);
LONG GetWindowLongW(HWND window, int index);
BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int width, int height, UINT flags);
BOOL GetWindowRect(HWND window, RECT* rect);
BOOL GetClientRect(HWND window, RECT* rect);
BOOL IsWindow(HWND window);
// Minimised.
BOOL IsIconic(HWND window);
// Shown: WS_VISIBLE, and not hidden by the window manager either.
BOOL IsWindowVisible(HWND window);
// The display the window lies on (most of it); without one, null or the primary display as the flags
// say.
HMONITOR MonitorFromWindow(HWND window, DWORD flags);
BOOL ValidateRect(HWND window, const RECT* rect);
int GetSystemMetrics(int index);
HWND GetDesktopWindow();
// The program's resources are files under its working folder: icon resource N at a size of S pixels
// is "data/icons/N-S.bmp" (a 32-bit BMP with alpha; a size of 0 asks for SM_CXICON). Only icons given
// by number are resources here; any other name or type, and a size without its file, load nothing
// (ERROR_RESOURCE_DATA_NOT_FOUND). The icon lives until DestroyIcon; a window it is set on must not
// outlive it.
HANDLE LoadImageW(HINSTANCE instance, LPCWSTR name, UINT type, int width, int height, UINT flags);
BOOL DestroyIcon(HICON icon);
HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR name);
HCURSOR SetCursor(HCURSOR cursor);
int ShowCursor(BOOL show);
int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type);
// The text and caption are UTF-8 (the engine's 8-bit text).
int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);
// The live window with keyboard focus; null when none has it.
HWND GetActiveWindow();

// ---- Messages -------------------------------------------------------------------------------------

// Takes the next message of the thread's queue, fed from the SDL event queue; never blocks.
// A null window and a zero range take every message. Sent messages (WM_CLOSE from the close box,
// WM_ACTIVATEAPP) go straight to the window procedure meanwhile.
BOOL PeekMessageW(MSG* message, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags);
// Typed characters come from the text-input events as WM_CHAR already; nothing to translate.
BOOL TranslateMessage(const MSG* message);
LRESULT DispatchMessageW(const MSG* message);
BOOL PostMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Waits until a message is waiting (WAIT_OBJECT_0 + count), a window needs painting, or the time is
// up (WAIT_TIMEOUT; never with INFINITE). It may also come back after an event of the system that
// left no message. Only the wait for messages alone: count must be 0 and every wake mask waits for
// any message.
DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds,
                                DWORD wakeMask);
LRESULT SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(int exitCode);
LRESULT DefWindowProcW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// ---- System services ------------------------------------------------------------------------------

// Milliseconds of a monotonic clock, wrapping at 2^32.
DWORD GetTickCount();
// The same clock in nanoseconds (a frequency of 10^9 counts a second).
BOOL QueryPerformanceCounter(LARGE_INTEGER* count);
BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency);
// Only the current process (GetCurrentProcess); creation and exit come back zero, kernel and user are
// the CPU time of all the process's threads in 100-nanosecond units.
HANDLE GetCurrentProcess();
BOOL GetProcessTimes(HANDLE process, FILETIME* creation, FILETIME* exit, FILETIME* kernel, FILETIME* user);
// Blocks the calling thread.
void Sleep(DWORD milliseconds);
DWORD GetLastError();
void SetLastError(DWORD error);
int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR text, int length, LPWSTR output, int outputLength);
int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR text, int length, LPSTR output, int outputLength,
                        LPCSTR defaultChar, BOOL* usedDefaultChar);
// CSIDL_LOCAL_APPDATA is $XDG_DATA_HOME when that is set and absolute, else $HOME/.local/share;
// every missing level of it is created. path holds MAX_PATH units.
HRESULT SHGetFolderPathW(HWND owner, int folder, HANDLE token, DWORD flags, LPWSTR path);
// Joins with one '/'; fails without touching path when the result would not fit MAX_PATH units.
BOOL PathAppendW(LPWSTR path, LPCWSTR more);
// One level; fails with ERROR_ALREADY_EXISTS or ERROR_PATH_NOT_FOUND like its model.
BOOL CreateDirectoryW(LPCWSTR path, LPSECURITY_ATTRIBUTES security);
// Only the "open" verb on a URL or file: handed to the desktop's opener without a shell. Returns a
// value above 32 on success.
HINSTANCE ShellExecuteA(HWND owner, LPCSTR operation, LPCSTR file, LPCSTR parameters, LPCSTR folder,
                        int show);

// ---- Layer extensions (no Win32 counterpart) ------------------------------------------------------

namespace oslayer {

// The text of the last failure inside the layer (SDL's or the system's), for log lines.
const char* lastErrorText();

// Holds the folder locked for this process until the process ends, as a folder opened without
// sharing is held on Windows. The lock is on the folder itself, opened for reading only: no file in
// it can defeat it, and it needs no right to write. The system lets go however the process ends, so
// a crash leaves nothing locked. FALSE with ERROR_SHARING_VIOLATION when another process holds it;
// FALSE with another error when the folder cannot be opened or locked. The same process asking
// again for a folder it holds is answered TRUE.
BOOL holdFolderLock(LPCWSTR folder);
// The process that holds the folder locked (holdFolderLock); 0 when none does or it cannot be told.
DWORD folderLockHolder(LPCWSTR folder);
// Brings the window of another process of this desktop to the front and gives it the keyboard (a
// minimised one is shown again). FALSE, with the reason in lastErrorText, when the process has no
// window there (ERROR_INVALID_WINDOW_HANDLE: it may not have made it yet) or there is no desktop to
// ask.
BOOL activateProcessWindow(DWORD processId);
// How long the process has been running, in seconds; negative when there is no such live process.
double processSeconds(DWORD processId);

} // namespace oslayer
