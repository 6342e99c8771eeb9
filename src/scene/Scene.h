#pragma once

#include "scene/Node.h"

#include <glm/vec2.hpp>

#include <string>

namespace tarn {

class Application;

// The root node of one screen, reduced for now to the entry points the application frame calls:
// input, pause and quit. Keys and text are posted as events with the scene as their source.
class Scene : public Node {
public:
    explicit Scene(Application* application);

    bool keyDown(int key) override;
    void keyUp(int key) override;
    void textInput(const std::string& utf8) override;
    // The gesture is ignored.
    void swipe(int direction) override;

    // Points in design coordinates.
    virtual void pointerDown(const glm::vec2& point);
    virtual void pointerUp(const glm::vec2& point);
    virtual void pointerMove(const glm::vec2& point);
    // The application lost the focus.
    virtual void onPause();
    // The application is ending.
    virtual void onQuit();

protected:
    Application* application;
};

} // namespace tarn
