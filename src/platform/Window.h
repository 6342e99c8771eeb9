#pragma once

#include "core/Keys.h"

#include <glm/vec2.hpp>

#include <string>

namespace tarn {

// The abstract window. Its input operations forward to the current application; on this platform
// the run loop calls the application directly and nothing uses them.
class Window {
public:
    virtual ~Window();
    virtual bool isFullscreen() = 0;
    virtual void setFullscreen(bool flag) = 0;
    virtual bool keyDown(int key);
    virtual void keyUp(int key);
    virtual void textInput(const std::string& utf8);
    virtual void mouseDown(const glm::vec2& position, eButtonName button);
    virtual void mouseUp(const glm::vec2& position, eButtonName button);
    virtual void mouseMove(const glm::vec2& position, eButtonName button);
    virtual void mouseDrag(const glm::vec2& position, eButtonName button);
    virtual void scroll(const glm::vec2& delta);
    virtual void onExit();

    void toggleFullscreen() { setFullscreen(!isFullscreen()); }
};

} // namespace tarn
