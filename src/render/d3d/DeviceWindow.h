#pragma once

#include "oslayer/win32.h"

namespace tarn {

// The window the device draws into: the window sets it when it is created, the renderer makes its
// device on it. Held at the renderer's layer so that the renderer needs nothing of the window above.
extern HWND mainWindowHandle;

} // namespace tarn
