#pragma once

#include "core/Keys.h"

#include <glm/vec2.hpp>

#include <string>

namespace tarn {

// Anything that posts events: nodes, data sources, the player manager, the application. Sources never
// call their observers themselves; they post to the event manager, which delivers during the frame.
class EventSource {
public:
    // Unregisters from the event manager: the source's listeners and its queued events go, so that
    // an object built later at the same address starts with none of them.
    virtual ~EventSource();

    // The key and text entry points post their event with this object as the source.
    virtual bool keyDown(int key);
    virtual void keyUp(int key);
    virtual void textInput(const std::string& utf8);

    virtual void mouseDown(const glm::vec2& position, eButtonName button);
    virtual void mouseUp(const glm::vec2& position, eButtonName button);
    virtual void mouseMove(const glm::vec2& position, eButtonName button);
    virtual void mouseDrag(const glm::vec2& position, eButtonName button);
    virtual void scroll(const glm::vec2& delta);
    // direction: 0 left, 1 right, 2 up, 3 down.
    virtual void swipe(int direction);
};

} // namespace tarn
