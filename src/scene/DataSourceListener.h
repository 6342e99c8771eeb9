#pragma once

#include "core/EventManager.h"
#include "scene/Node.h"

#include <string>

namespace tarn {

class DataSource;
class Value;

// Binds a node to one named data source: keys starting with "@" go to the player services, "$" to the
// store, every other key to the process-wide registry. The node is told the current value when the
// binding is made (on entering the stage, or at once when the key changes on stage) and every later
// change when the event manager delivers it. Leaving the stage keeps the binding, so a node that comes
// back on stage is not told the value again. A bound class derives virtually from Node and from this
// class, so that it holds one node.
class DataSourceListener : public virtual Node {
public:
    DataSourceListener() = default;
    // Removes the registration: its callback points at this object.
    ~DataSourceListener() override;

    // Unbinds, stores the key and, on stage, binds again at once; off stage the binding waits for the
    // next stage entry. The empty key stays unbound.
    void setDataSource(const std::string& key);
    const std::string& getDataSourceKey() const { return dataSourceKey; }
    // The source the key names; never null. Widgets that change the value write it there.
    DataSource* resolveSource();
    // Listens to the source after its other listeners and reports its current value; nothing when
    // the key is empty or the registration still exists.
    void registerListener();
    // Nothing when there is no registration.
    void unregisterListener();
    // Whether the node's registration is alive (the source, or a replacing registration, may have
    // deleted it).
    bool isListening() const;

    // Binds. A bound class that overrides it calls this from its own override.
    void onEnterStage() override;
    // Told the source's value; the default ignores it.
    virtual void onDataChanged(const Value& value);

protected:
    std::string dataSourceKey;
    // The registration with the event manager, 0 when none. An id rather than the listener: other
    // registrations on the same source, or the source's end, may delete the listener behind the
    // node's back.
    RegistrationId changeRegistration = 0;
};

} // namespace tarn
