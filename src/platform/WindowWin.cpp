/*
 * Builds the Win32 window together with its Direct3D renderer, switches it between windowed and
 * fullscreen, and runs single frames. The constructor works out both rectangles once; after that a
 * switch only points currentRect at one of them, and applyWindowStyle gives the window the
 * matching style and position. mainWindowHandle links the steps: it is set right after creation,
 * because the style call works through it. setFullscreen and stepFrame need the renderer, which
 * exists once the constructor has returned.
 */
#include "platform/WindowWin.h"

#include "core/Application.h"
#include "core/Log.h"
#include "core/TextEncoding.h"
#include "platform/WindowProc.h"
#include "render/BaseRender.h"
#include "render/d3d/RenderD3D.h"
#include "scene/ResourceCache.h"

#include <cmath>
#include <cstdlib>

namespace tarn {

const WCHAR* const windowClassName = u"TARNWNDCLASS";

namespace {

constexpr WORD kIconResource = 101;

// Whole pixels of a float size; a size the display could not give (no display, NaN) is 0.
int toPixels(float value) {
    if (!std::isfinite(value) || value <= 0.0f) {
        return 0;
    }
    // The cap keeps the cast within int and leaves room for the centring sums, which add and
    // subtract these values.
    return value >= 1e9f ? 1000000000 : static_cast<int>(value);
}

void registerWindowClass(HINSTANCE instance) {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(WNDCLASSEXW);
    windowClass.style = CS_VREDRAW | CS_HREDRAW | CS_OWNDC;
    windowClass.lpfnWndProc = windowProc;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = windowClassName;
    std::string name = utf16ToUtf8(windowClassName);
    if (RegisterClassExW(&windowClass) != 0) {
        return;
    }
    log("Error: Can't register window class %s", name.c_str());
    log("trying again");
    // A class of this name may already be registered for the instance; removing it lets the second
    // try succeed in that case. If that fails too the process ends, since no window can be created
    // without the class.
    UnregisterClassW(windowClassName, instance);
    if (RegisterClassExW(&windowClass) != 0) {
        return;
    }
    log("Error: Can't register window class %s", name.c_str());
    std::exit(1);
}

} // namespace

WindowWin::WindowWin(const glm::vec2& clientSize, bool fullscreen)
    : fullscreen(fullscreen), size(clientSize), windowedSize(clientSize) {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    registerWindowClass(instance);

    int screenWidth = GetSystemMetrics(SM_CXSCREEN);
    int screenHeight = GetSystemMetrics(SM_CYSCREEN);
    // The client size grows by the frame on both sides, and the height by the caption as well.
    // With a client of 800x600, a frame of 3 and a caption of 23, the outer size is 806x629; on a
    // 1920x1080 screen its left edge is at 557 and its top at 225.
    int outerWidth = toPixels(clientSize.x + 2.0f * static_cast<float>(GetSystemMetrics(SM_CXFIXEDFRAME)));
    int outerHeight = toPixels(clientSize.y + 2.0f * static_cast<float>(GetSystemMetrics(SM_CYFIXEDFRAME)) +
                               static_cast<float>(GetSystemMetrics(SM_CYCAPTION)));
    windowedRect.left = (screenWidth - outerWidth) / 2;
    windowedRect.top = (screenHeight - outerHeight) / 2;
    windowedRect.right = windowedRect.left + outerWidth;
    windowedRect.bottom = windowedRect.top + outerHeight;
    fullscreenRect = {0, 0, screenWidth, screenHeight};
    currentRect = fullscreen ? &fullscreenRect : &windowedRect;

    HWND window = nullptr;
    if (fullscreen) {
        // The zero size is only a start: applyWindowStyle below moves the window to
        // fullscreenRect.
        window = CreateWindowExW(WS_EX_TOPMOST, windowClassName, u"",
                                 WS_POPUP | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0, 0, 0, 0,
                                 nullptr, nullptr, instance);
    } else {
        window = CreateWindowExW(0, windowClassName, u"", windowedStyle, windowedRect.left, windowedRect.top,
                                 outerWidth, outerHeight, GetDesktopWindow(), nullptr, instance);
    }
    if (window == nullptr) {
        // Nothing may run a frame without a window and its renderer.
        log("Error: Can't create window: %s", oslayer::lastErrorText());
        std::exit(1);
    }
    // Set before applyWindowStyle, which takes the window from this global and not from a
    // parameter.
    mainWindowHandle = window;

    ShowWindow(window, SW_SHOW);
    SetWindowTextW(window, utf8ToUtf16(getApplication()->windowTitle()).c_str());
    // Called directly because setFullscreen would return at once: the fullscreen member already
    // holds the requested mode.
    applyWindowStyle();

    HANDLE bigIcon = LoadImageW(instance, MAKEINTRESOURCEW(kIconResource), IMAGE_ICON,
                                GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON), LR_DEFAULTCOLOR);
    // A missing icon is not an error; the window then goes without that one.
    if (bigIcon) {
        SendMessageW(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(bigIcon));
    }
    HANDLE smallIcon =
        LoadImageW(instance, MAKEINTRESOURCEW(kIconResource), IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                   GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR);
    if (smallIcon) {
        SendMessageW(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(smallIcon));
    }
    SetCursor(LoadCursorW(nullptr, IDC_ARROW));
    ShowCursor(TRUE);

    renderer = new d3d::RenderD3D(getApplication()->getWindowSize());
    // The renderer is installed as the current one and given to the resource cache before setup
    // runs, so code reached from setup can already find it in both places.
    BaseRender::setCurrent(renderer);
    ResourceCache::instance().setRenderer(renderer);
    renderer->setup();
}

WindowWin::~WindowWin() = default;

void WindowWin::applyWindowStyle() {
    currentRect = fullscreen ? &fullscreenRect : &windowedRect;
    std::uint32_t style = fullscreen ? fullscreenStyle : windowedStyle;
    SetWindowLongW(mainWindowHandle, GWL_STYLE, static_cast<LONG>(style));
    DWORD exStyle = static_cast<DWORD>(GetWindowLongW(mainWindowHandle, GWL_EXSTYLE));
    // Only the topmost bit changes; the other extended style bits are read back and kept.
    exStyle = fullscreen ? (exStyle | WS_EX_TOPMOST) : (exStyle & ~WS_EX_TOPMOST);
    SetWindowLongW(mainWindowHandle, GWL_EXSTYLE, static_cast<LONG>(exStyle));
    // SWP_FRAMECHANGED makes the window take up the styles written above, and the insert-after
    // handle is what really moves it into or out of the topmost group.
    SetWindowPos(mainWindowHandle, fullscreen ? HWND_TOPMOST : HWND_NOTOPMOST, currentRect->left,
                 currentRect->top, currentRect->right - currentRect->left,
                 currentRect->bottom - currentRect->top, SWP_FRAMECHANGED);
}

// Asking for the mode already in use does nothing, so the device is not resized needlessly.
// Otherwise the window changes first, then the back buffer, and the application is told last, when
// both are in the new mode.
void WindowWin::setFullscreen(bool flag) {
    if (fullscreen == flag) {
        return;
    }
    fullscreen = flag;
    applyWindowStyle();
    size = {static_cast<float>(currentRect->right - currentRect->left),
            static_cast<float>(currentRect->bottom - currentRect->top)};
    // The windowed rectangle includes the frame: the back buffer takes the client size.
    renderer->resize(fullscreen ? size : getApplication()->defaultWindowSize());
    getApplication()->setFullscreen(flag);
}

// Whatever the application draws in update falls between the renderer's begin and end. dt goes
// through unchanged.
void WindowWin::stepFrame(float dt) {
    renderer->beginFrame();
    getApplication()->update(dt);
    renderer->endFrame();
}

} // namespace tarn
