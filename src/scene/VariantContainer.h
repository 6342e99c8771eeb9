#pragma once

#include "scene/DataSourceListener.h"

#include <map>
#include <string>

namespace tarn {

class Value;

// Shows exactly those direct children whose name is the bound value as text (an INTEGER 2 shows the
// children named "2"; a REAL 2 those named "2.000000"). Unbound, it keeps its children as loaded.
class VariantContainer : public DataSourceListener {
public:
    VariantContainer();

    // The node's attributes, then "dataSource".
    void loadAttributes(const std::map<std::string, Value>& attributes) override;
    void onEnterStage() override;
    void onDataChanged(const Value& value) override;
};

} // namespace tarn
