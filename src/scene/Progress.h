#pragma once

#include "scene/DataSourceListener.h"
#include "scene/Image.h"

#include <map>
#include <string>

namespace tarn {

class Value;

// An image drawn from its left edge up to a fraction of its width, over its full height; the
// picture is cut off, never scaled. The fraction is the "value" attribute or the bound source's value.
class Progress : public Image, public DataSourceListener {
public:
    // No picture, showing half.
    Progress();

    // The image's attributes, then "value" and "dataSource".
    void loadAttributes(const std::map<std::string, Value>& attributes) override;
    void onEnterStage() override;
    void onDataChanged(const Value& newValue) override;
    void draw() override;

    // Not clamped: above 1 the whole image shows; at or below 0 nothing does.
    float getValue() const { return value; }
    void setValue(float fraction) { value = fraction; }

private:
    float value = 0.5f;
};

} // namespace tarn
