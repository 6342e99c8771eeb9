/*
 * Ties a node to the source its key names and remembers the tie as a registration id. Both a new
 * key on stage and a stage entry lead to registerListener, which adds the callback and then
 * reports the current value; later changes arrive through the callback. Both paths end in the
 * virtual onDataChanged.
 */
#include "scene/DataSourceListener.h"

#include "core/DataSource.h"
#include "core/Event.h"
#include "services/PurchaseManager.h"
#include "services/UserManager.h"

#include <typeinfo>

namespace tarn {

DataSourceListener::~DataSourceListener() {
    unregisterListener();
}

void DataSourceListener::setDataSource(const std::string& key) {
    // Must come first: with the old registration alive, registerListener would return early and
    // the node would stay on the old source.
    unregisterListener();
    dataSourceKey = key;
    if (onStage) {
        registerListener();
    }
}

DataSource* DataSourceListener::resolveSource() {
    // The first character picks the provider, which receives the whole key, prefix included.
    if (!dataSourceKey.empty() && dataSourceKey[0] == '@') {
        return UserManager::instance()->getDataSource(dataSourceKey);
    }
    if (!dataSourceKey.empty() && dataSourceKey[0] == '$') {
        return PurchaseManager::instance()->getDataSource(dataSourceKey);
    }
    return getDataSource(dataSourceKey);
}

void DataSourceListener::registerListener() {
    if (dataSourceKey.empty() || isListening()) {
        return;
    }
    DataSource* source = resolveSource();
    Node* self = this;
    changeRegistration = EventManager::instance().addCallback(
        source, typeid(DataSource::ChangedEvent), [this, self](Event* event) {
            auto* changed = dynamic_cast<DataSource::ChangedEvent*>(event);
            auto* changedSource = dynamic_cast<DataSource*>(event->source);
            // A change this node wrote itself is already shown.
            if (changed && changedSource && changed->origin != self) {
                onDataChanged(changedSource->value);
            }
        });
    // Comes after the id is stored, so an override that changes the key from here can drop this
    // registration.
    onDataChanged(source->value);
}

void DataSourceListener::unregisterListener() {
    if (changeRegistration != 0) {
        EventManager::instance().removeRegistration(changeRegistration);
    }
    changeRegistration = 0;
}

bool DataSourceListener::isListening() const {
    return changeRegistration != 0 && EventManager::instance().isRegistered(changeRegistration);
}

// Node's version is not called here; an override that needs both calls both.
void DataSourceListener::onEnterStage() {
    registerListener();
}

void DataSourceListener::onDataChanged(const Value& value) {
    (void)value;
}

} // namespace tarn
