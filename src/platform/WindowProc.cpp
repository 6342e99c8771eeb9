#include "platform/WindowProc.h"

#include "core/Application.h"
#include "core/Log.h"
#include "render/BaseRender.h"
#include "render/d3d/RenderD3D.h"

namespace tarn {

LRESULT windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    Application* application = getApplication();
    switch (message) {
    case WM_CREATE:
        log("WM_CREATE event");
        return DefWindowProcW(window, message, wParam, lParam);
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    case WM_PAINT:
        // Drawing happens in the frame; the next one puts the picture back even if it has not
        // changed, since the window's pixels may have been lost.
        if (auto* renderer = dynamic_cast<d3d::RenderD3D*>(BaseRender::current())) {
            renderer->invalidatePresented();
        }
        ValidateRect(window, nullptr);
        return 0;
    case WM_MOVE:
        // The window may lie on another display now, with another refresh rate to pace frames by.
        if (auto* renderer = dynamic_cast<d3d::RenderD3D*>(BaseRender::current())) {
            renderer->readDisplayMode();
        }
        return 0;
    case WM_CLOSE:
        // The window stays; the run loop ends after this frame.
        if (application) {
            application->requestExit();
        }
        return 0;
    case WM_ACTIVATEAPP:
        if (wParam == TRUE) {
            log("focus gained");
            if (auto* renderer = dynamic_cast<d3d::RenderD3D*>(BaseRender::current())) {
                renderer->invalidatePresented();
            }
            if (application) {
                application->onActivate();
                if (application->isFullscreen()) {
                    ShowWindow(window, SW_SHOW);
                }
            }
        } else {
            log("focus lost");
            if (application) {
                application->onDeactivate();
                if (application->isFullscreen()) {
                    ShowWindow(window, SW_MINIMIZE);
                }
            }
        }
        return 0;
    case WM_UNICHAR:
        log("WM_UNICHAR %c", static_cast<int>(wParam));
        return 0;
    case WM_POWERBROADCAST:
        if (wParam == PBT_APMSUSPEND) {
            log("WM_POWERBROADCAST PBT_APMSUSPEND");
        }
        return 0;
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

} // namespace tarn
