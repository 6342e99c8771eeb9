/*
 * Ties child visibility to a data source: loading the attributes names the source, and each value
 * delivered to onDataChanged goes to showOnlyChild as text.
 */
#include "scene/VariantContainer.h"

#include "core/Value.h"

namespace tarn {

VariantContainer::VariantContainer() = default;

void VariantContainer::loadAttributes(const std::map<std::string, Value>& attributes) {
    Node::loadAttributes(attributes);
    auto found = attributes.find("dataSource");
    // Without the attribute setDataSource is not called, so a source set earlier stays.
    if (found != attributes.end()) {
        setDataSource(found->second.toString());
    }
}

void VariantContainer::onEnterStage() {
    Node::onEnterStage();
    DataSourceListener::onEnterStage();
}

void VariantContainer::onDataChanged(const Value& value) {
    showOnlyChild(value.toString());
}

} // namespace tarn
