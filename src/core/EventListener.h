#pragma once

#include <functional>
#include <typeinfo>

namespace tarn {

class Event;

// A callback registered for one exact event type of one source. Once added to the event manager, the
// manager owns it.
class EventListener {
public:
    EventListener(const std::type_info& eventType, std::function<void(Event*)> callback);
    virtual ~EventListener();

    EventListener(const EventListener&) = delete;
    EventListener& operator=(const EventListener&) = delete;

    // Calls the callback with the event; does nothing when no callback is set.
    virtual void handle(Event* event);

    const std::type_info& getEventType() const { return *eventType; }

protected:
    const std::type_info* eventType;
    std::function<void(Event*)> callback;
};

} // namespace tarn
