#include "core/EventManager.h"

#include "core/Event.h"
#include "core/EventListener.h"
#include "core/Log.h"

#include <utility>

namespace tarn {

EventManager& EventManager::instance() {
    static EventManager* manager = new EventManager();
    return *manager;
}

void EventManager::post(Event* event) {
    if (!event) {
        log("EventManager: a null event was posted; ignored");
        return;
    }
    changed = true;
    queue.push_back(event);
}

void EventManager::dispatch() {
    // A handler that dispatches again finds the queue in the hands of the running loop, which
    // delivers everything it posted anyway.
    if (dispatching) {
        return;
    }
    struct DispatchScope {
        EventManager& manager;
        explicit DispatchScope(EventManager& manager) : manager(manager) { manager.dispatching = true; }
        ~DispatchScope() {
            manager.dispatching = false;
            manager.deliveringSource = nullptr;
            Retired retired = std::move(manager.pendingListenerRemovals);
            manager.pendingListenerRemovals.clear();
        }
    } scope(*this);

    while (!queue.empty()) {
        changed = false;
        std::unique_ptr<Event> event(queue.front());
        queue.pop_front();
        deliver(event.get());
        deliveringSource = nullptr;
        // Destroyed outside the member, so that a listener whose captures release a source (whose
        // destructor unregisters it) meets a consistent manager.
        Retired retired = std::move(pendingListenerRemovals);
        pendingListenerRemovals.clear();
    }
}

void EventManager::deliver(Event* event) {
    auto sourceEntry = listeners.find(event->source);
    if (sourceEntry == listeners.end()) {
        return;
    }
    Registrations& registrations = sourceEntry->second;
    const std::type_index type(typeid(*event));
    deliveringSource = event->source;
    deliveringType = type;
    deliveringRangeReplaced = false;

    // Listeners added for this type during the walk land at the end of the range and are reached
    // too. Any removal (or a unique replacement of this range) stops the walk before the iterator is
    // touched again; the end of the range is looked up afresh each time, since registrations of
    // other types may change.
    auto registration = registrations.lower_bound(type);
    while (registration != registrations.end() && registration->first == type) {
        registration->second.listener->handle(event);
        if (changed || deliveringRangeReplaced) {
            return;
        }
        ++registration;
    }
}

void EventManager::retire(Retired& retired) {
    if (dispatching) {
        for (auto& listener : retired) {
            pendingListenerRemovals.push_back(std::move(listener));
        }
    }
    retired.clear();
}

RegistrationId EventManager::addListener(EventSource* source, EventListener* listener, bool unique) {
    if (!listener) {
        log("EventManager: a null listener was added; ignored");
        return 0;
    }
    const std::type_index type(listener->getEventType());
    Registrations& registrations = listeners[source];
    Retired retired;
    if (unique) {
        auto range = registrations.equal_range(type);
        for (auto it = range.first; it != range.second; ++it) {
            retired.push_back(std::move(it->second.listener));
        }
        registrations.erase(range.first, range.second);
        if (!retired.empty() && dispatching && source == deliveringSource && type == deliveringType) {
            deliveringRangeReplaced = true;
        }
    }
    const RegistrationId id = ++lastRegistration;
    registrations.emplace(type, Registration{id, std::unique_ptr<EventListener>(listener)});
    retire(retired);
    return id;
}

RegistrationId EventManager::setCallback(EventSource* source, const std::type_info& eventType,
                                         std::function<void(Event*)> callback) {
    return addListener(source, new EventListener(eventType, std::move(callback)), true);
}

RegistrationId EventManager::addCallback(EventSource* source, const std::type_info& eventType,
                                         std::function<void(Event*)> callback) {
    return addListener(source, new EventListener(eventType, std::move(callback)), false);
}

void EventManager::removeListener(EventListener* listener) {
    changed = true;
    Retired retired;
    for (auto& [source, registrations] : listeners) {
        for (auto it = registrations.begin(); it != registrations.end();) {
            if (it->second.listener.get() == listener) {
                retired.push_back(std::move(it->second.listener));
                it = registrations.erase(it);
            } else {
                ++it;
            }
        }
    }
    retire(retired);
}

void EventManager::removeRegistration(RegistrationId id) {
    changed = true;
    if (id == 0) {
        return;
    }
    Retired retired;
    for (auto& entry : listeners) {
        Registrations& registrations = entry.second;
        for (auto it = registrations.begin(); it != registrations.end(); ++it) {
            if (it->second.id == id) {
                retired.push_back(std::move(it->second.listener));
                registrations.erase(it);
                retire(retired);
                return;
            }
        }
    }
}

bool EventManager::isRegistered(RegistrationId id) const {
    if (id == 0) {
        return false;
    }
    for (const auto& entry : listeners) {
        for (const auto& registration : entry.second) {
            if (registration.second.id == id) {
                return true;
            }
        }
    }
    return false;
}

void EventManager::removeSource(EventSource* source) {
    // Any removal ends the delivery of the current event, also for a source without listeners:
    // handlers may rely on later listeners not seeing an event after they tore part of the tree down.
    changed = true;
    dropQueuedEvents(source);
    if (source == deliveringSource) {
        // The range being walked is gone; a successor at the address starts a range of its own.
        deliveringSource = nullptr;
    }
    auto entry = listeners.find(source);
    if (entry == listeners.end()) {
        return;
    }
    Retired retired;
    for (auto& registration : entry->second) {
        retired.push_back(std::move(registration.second.listener));
    }
    listeners.erase(entry);
    retire(retired);
}

void EventManager::dropQueuedEvents(EventSource* source) {
    // Sources are matched by address at delivery. Once a source is removed (or gone), whatever is
    // built at its address next and listens for the same type must not receive what the old object
    // posted: a press queued on a screen that a release replaced would click the next screen's button.
    // So nothing queued may outlive the removal of its source. The event being delivered is no longer
    // in the queue and keeps its source; its delivery stops through the change mark.
    std::vector<std::unique_ptr<Event>> dropped;
    auto kept = queue.begin();
    for (auto it = queue.begin(); it != queue.end(); ++it) {
        if ((*it)->source == source) {
            dropped.emplace_back(*it);
        } else {
            *kept++ = *it;
        }
    }
    queue.erase(kept, queue.end());
    // Deleted once the queue is consistent again: an event's destructor may release further sources.
    dropped.clear();
}

} // namespace tarn
