#pragma once

#include "oslayer/win32.h"

namespace tarn {

// The window procedure of the window class: close requests, focus, painting and a few log lines.
LRESULT windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

} // namespace tarn
