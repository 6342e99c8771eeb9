#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <typeindex>
#include <typeinfo>
#include <vector>

namespace tarn {

class Event;
class EventListener;
class EventSource;

// Names one registration of a listener. Ids never repeat within a process, so an owner that keeps one
// can always ask about, or remove, exactly its own registration, even after someone else deleted it;
// 0 names no registration.
using RegistrationId = std::uint64_t;

// The one event queue of the process and the registry of listeners by source and exact event type.
// Events are never delivered when they are posted: dispatch() delivers the queue once per frame.
class EventManager {
public:
    // Made on first use and never freed.
    static EventManager& instance();

    EventManager(const EventManager&) = delete;
    EventManager& operator=(const EventManager&) = delete;

    // Takes ownership and queues the event; a handler that posts ends the delivery of the event it
    // is handling.
    void post(Event* event);
    // Delivers every queued event, also those posted by the handlers, in posting order.
    void dispatch();
    // Whether an event waits for the next dispatch.
    bool hasQueuedEvents() const { return !queue.empty(); }

    // Takes ownership. With unique set, the listeners of that source for the same event type are
    // deleted first; the listener goes after any that remain. Returns the registration's id (0 for a
    // null listener, which is not registered).
    RegistrationId addListener(EventSource* source, EventListener* listener, bool unique);
    // The callback replaces every listener of that source and type.
    RegistrationId setCallback(EventSource* source, const std::type_info& eventType,
                               std::function<void(Event*)> callback);
    // The callback joins the existing listeners of that source and type.
    RegistrationId addCallback(EventSource* source, const std::type_info& eventType,
                               std::function<void(Event*)> callback);
    // Deletes every registration of that listener; the source's entry stays. Only for callers that
    // know the listener is still registered: a listener pointer kept past its deletion may name
    // whatever listener took its address since. Keep the registration's id instead.
    void removeListener(EventListener* listener);
    // Deletes that registration when it still exists; any call ends the delivery of the current
    // event, like every removal.
    void removeRegistration(RegistrationId id);
    // Whether that registration still exists (a unique registration, removeSource or a removal may
    // have deleted it).
    bool isRegistered(RegistrationId id) const;
    // Deletes the source's entry with all its listeners and the events it has queued; the event
    // being delivered keeps its source. Every source calls it when it is destroyed.
    void removeSource(EventSource* source);

private:
    struct Registration {
        RegistrationId id;
        std::unique_ptr<EventListener> listener;
    };
    using Registrations = std::multimap<std::type_index, Registration>;
    using Retired = std::vector<std::unique_ptr<EventListener>>;

    EventManager() = default;

    void deliver(Event* event);
    // Listeners whose registration went away are destroyed only once the containers are consistent
    // again, and during a delivery only after that event's delivery: a handler may remove its own
    // listener or source and keep running on live objects.
    void retire(Retired& retired);
    // Deletes, undelivered, every queued event that the source posted.
    void dropQueuedEvents(EventSource* source);

    std::map<EventSource*, Registrations> listeners;
    std::deque<Event*> queue;
    bool changed = false;
    RegistrationId lastRegistration = 0;
    Retired pendingListenerRemovals;

    bool dispatching = false;
    // The registration range being walked, so that a unique registration replacing it stops the walk.
    EventSource* deliveringSource = nullptr;
    std::type_index deliveringType{typeid(void)};
    bool deliveringRangeReplaced = false;
};

} // namespace tarn
