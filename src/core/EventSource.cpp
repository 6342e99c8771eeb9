#include "core/EventSource.h"

#include "core/Event.h"
#include "core/EventManager.h"

namespace tarn {

EventSource::~EventSource() = default;

bool EventSource::keyDown(int key) {
    EventManager::instance().post(new KeyDownEvent(this, key));
    return false;
}

void EventSource::keyUp(int key) {
    EventManager::instance().post(new KeyUpEvent(this, key));
}

void EventSource::textInput(const std::string& utf8) {
    EventManager::instance().post(new TextInputEvent(this, utf8));
}

void EventSource::mouseDown(const glm::vec2&, eButtonName) {}

void EventSource::mouseUp(const glm::vec2&, eButtonName) {}

void EventSource::mouseMove(const glm::vec2&, eButtonName) {}

void EventSource::mouseDrag(const glm::vec2&, eButtonName) {}

void EventSource::scroll(const glm::vec2&) {}

void EventSource::swipe(int) {}

} // namespace tarn
