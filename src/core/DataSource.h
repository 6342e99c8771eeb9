#pragma once

#include "core/Event.h"
#include "core/EventSource.h"
#include "core/Value.h"

#include <map>
#include <string>

namespace tarn {

class Node;

// A named, observable value. Every setValue announces itself through the event manager, so observers
// react at the next delivery of the frame, never inside setValue, and read the value current then.
class DataSource : public EventSource {
public:
    // Posted on every setValue, also when the value did not change. It carries no value.
    class ChangedEvent : public Event {
    public:
        explicit ChangedEvent(DataSource* source) : Event(source) {}

        // The bound node whose own write caused the change, so that its binding can ignore it; null
        // for every change made through setValue.
        Node* origin = nullptr;
    };

    DataSource() = default;
    // Unregisters from the event manager: the listeners go, and queued change events reach nobody.
    ~DataSource() override;

    // Its address is what listeners are registered under, so a source is never copied.
    DataSource(const DataSource&) = delete;
    DataSource& operator=(const DataSource&) = delete;

    void setValue(const Value& newValue);
    void postChanged();

    // Read directly by observers; replaced only through setValue.
    Value value;
};

// The named sources of the whole process. Sources live in the map itself, so their addresses never
// change, and no entry is ever erased.
using DataSourceRegistry = std::map<std::string, DataSource>;

// The process-wide source of that name, made with a NIL value on first use. Never fails; the address
// stays the same for the whole run. Every name is plain here: "@" and "$" mean nothing to the registry.
DataSource* getDataSource(const std::string& name);

} // namespace tarn
