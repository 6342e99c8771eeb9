#include "core/DataSource.h"

#include "core/EventManager.h"

namespace tarn {

namespace {

DataSourceRegistry& registry() {
    // Made on first use, so that code running before the program entry finds it, and never destroyed,
    // so that nothing running at exit can meet a source that is gone.
    static DataSourceRegistry* sources = new DataSourceRegistry();
    return *sources;
}

} // namespace

DataSource::~DataSource() {
    EventManager::instance().removeSource(this);
}

void DataSource::setValue(const Value& newValue) {
    value = newValue;
    postChanged();
}

void DataSource::postChanged() {
    EventManager::instance().post(new ChangedEvent(this));
}

DataSource* getDataSource(const std::string& name) {
    // try_emplace builds the source in place: sources cannot be copied or moved.
    return &registry().try_emplace(name).first->second;
}

} // namespace tarn
