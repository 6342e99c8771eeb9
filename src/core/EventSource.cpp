#include "core/EventSource.h"

#include "core/Event.h"
#include "core/EventManager.h"

namespace tarn {

EventSource::~EventSource() {
    // Listeners and queued events are found by the source's address: nothing that refers to this
    // object may be left for whatever is built at the same address next. Derived classes that must
    // unregister earlier in their destruction do so themselves; a second removal finds nothing.
    EventManager::instance().removeSource(this);
}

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
