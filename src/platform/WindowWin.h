#pragma once

#include "oslayer/win32.h"
#include "platform/Window.h"
#include "render/d3d/DeviceWindow.h"

#include <cstdint>

namespace tarn {

namespace d3d {
class RenderD3D;
}

// The one window of the process on the platform layer's Win32 calls; made by the run loop and never
// freed. Fullscreen is a topmost popup covering the screen; windowed is a centred captioned window
// of the application's default size.
class WindowWin : public Window {
public:
    // Registers the window class, creates and shows the window and creates the renderer. A window that
    // cannot be made ends the process with exit code 1.
    WindowWin(const glm::vec2& clientSize, bool fullscreen);
    ~WindowWin() override;

    bool isFullscreen() override { return fullscreen; }
    void setFullscreen(bool flag) override;
    // Puts the window into the style and rectangle of its current mode.
    void applyWindowStyle();
    // One frame: the renderer's begin, the application's update, the renderer's end.
    void stepFrame(float dt);

    const glm::vec2& getSize() const { return size; }
    const glm::vec2& getWindowedSize() const { return windowedSize; }
    d3d::RenderD3D* getRenderer() const { return renderer; }

private:
    bool fullscreen;
    glm::vec2 size;
    glm::vec2 windowedSize;
    // Never freed, like the window.
    d3d::RenderD3D* renderer = nullptr;
    RECT windowedRect{};
    std::uint32_t windowedStyle =
        WS_POPUP | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
    RECT fullscreenRect{};
    std::uint32_t fullscreenStyle = WS_POPUP | WS_VISIBLE;
    RECT* currentRect = nullptr;
};

// The name of the window class.
extern const WCHAR* const windowClassName;

} // namespace tarn
