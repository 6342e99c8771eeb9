/*
 * Stores the address of the type_info, which lives until the program ends, and hands events to the
 * stored callback.
 */
#include "core/EventListener.h"

#include <utility>

namespace tarn {

EventListener::EventListener(const std::type_info& eventType, std::function<void(Event*)> callback)
    : eventType(&eventType), callback(std::move(callback)) {}

EventListener::~EventListener() = default;

void EventListener::handle(Event* event) {
    if (callback) {
        callback(event);
    }
}

} // namespace tarn
