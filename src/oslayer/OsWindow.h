#pragma once

// Inside the platform layer only: what a window handle stands for, and the shared state of the layer.
// It mimics no API of its own; it joins the Win32 half (windows, messages) to the Direct3D 9 half
// (a device's OpenGL context on the window's SDL window).
//
// Provides: the record behind a window handle (its SDL window, procedure, styles, icons and whether it
// needs painting), the cursor record, and the helpers the layer's files share: starting SDL's video,
// finding a live window by handle or by SDL window id, outer and client rectangles, UTF-8 / UTF-16
// conversion, the last error text, and turning an SDL event into queued messages.
// Leaves out: everything the engine sees. It includes SDL, so nothing outside src/oslayer may include
// it (scripts/check-layers.py fails on one that does); the engine reaches windows through win32.h.

#include "oslayer/win32.h"

#include <SDL.h>

#include <string>
#include <vector>

struct OsWindow {
    // Its number for the rest of the process.
    HWND handle = nullptr;
    SDL_Window* sdlWindow = nullptr;
    Uint32 sdlWindowId = 0;
    WNDPROC procedure = nullptr;
    DWORD style = 0;
    DWORD exStyle = 0;
    // Part of the client area needs painting: PeekMessageW hands out WM_PAINT once the queue is empty.
    bool needsPaint = false;
    HICON bigIcon = nullptr;
    HICON smallIcon = nullptr;
    // A window manager has drawn a frame around it once: it will again when it gets a caption back.
    bool framedOnce = false;
};

struct OsCursor {
    SDL_Cursor* sdlCursor = nullptr;
};

// An icon loaded from the program's resources: its picture, kept for the rest of the process, and the
// number of the resource, whose other sizes the window manager is given as well.
struct OsIcon {
    SDL_Surface* surface = nullptr;
    WORD resource = 0;
};

namespace oslayer {

// Starts SDL's video and events once; false (with the reason in lastErrorText) when there is no
// display.
bool ensureVideo();
// The live window behind a handle, or null for a stale, null or desktop handle.
OsWindow* liveWindow(HWND window);
// The handle of the window an SDL event is meant for; the first live window's when the id names none.
HWND windowForSdlId(Uint32 sdlWindowId);
// The SDL window of a handle, for the graphics half of the layer; null when there is none.
SDL_Window* sdlWindowOf(HWND window);
void setErrorText(const std::string& text);
// Outer rectangle of a client area for a style, and the reverse.
RECT outerFromClient(DWORD style, const RECT& client);
RECT clientFromOuter(DWORD style, const RECT& outer);
// Conversions used across the layer.
std::string toUtf8(LPCWSTR text);
std::u16string toUtf16(const char* text);
// Turns one SDL event into the messages Windows would queue for it.
void translateEvent(const SDL_Event& event);
// Shows the window's big icon (its small one while it has no big one) as the SDL window's icon; on
// X11 the window manager gets every size of that icon's resource, for its docks and switchers.
void showWindowIcon(const OsWindow& window);
// Gives an X11 window manager every picture (ARGB8888) of a window's icon, where SDL gives it one;
// false, and nothing done, off X11.
bool giveIconSizes(SDL_Window* sdlWindow, const std::vector<SDL_Surface*>& pictures);

} // namespace oslayer
