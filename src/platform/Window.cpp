/*
 * Hands input events and the exit notice to whatever application getApplication returns at that
 * moment, so nothing is kept here between calls. The pointer is used unchecked: an application
 * must exist before an event arrives. Only keyDown passes an answer back to its caller.
 */
#include "platform/Window.h"

#include "core/Application.h"

namespace tarn {

Window::~Window() = default;

bool Window::keyDown(int key) {
    return getApplication()->keyDown(key);
}

void Window::keyUp(int key) {
    getApplication()->keyUp(key);
}

void Window::textInput(const std::string& utf8) {
    getApplication()->textInput(utf8);
}

void Window::mouseDown(const glm::vec2& position, eButtonName button) {
    getApplication()->mouseDown(position, button);
}

void Window::mouseUp(const glm::vec2& position, eButtonName button) {
    getApplication()->mouseUp(position, button);
}

void Window::mouseMove(const glm::vec2& position, eButtonName button) {
    getApplication()->mouseMove(position, button);
}

void Window::mouseDrag(const glm::vec2& position, eButtonName button) {
    getApplication()->mouseDrag(position, button);
}

void Window::scroll(const glm::vec2& delta) {
    getApplication()->scroll(delta);
}

void Window::onExit() {
    getApplication()->onExit();
}

} // namespace tarn
