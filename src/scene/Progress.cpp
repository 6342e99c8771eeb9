#include "scene/Progress.h"

#include "core/Rect.h"
#include "core/Value.h"
#include "render/BaseRender.h"

#include <algorithm>

namespace tarn {

Progress::Progress() = default;

void Progress::loadAttributes(const std::map<std::string, Value>& attributes) {
    Image::loadAttributes(attributes);
    for (const auto& attribute : attributes) {
        if (attribute.first == "value") {
            value = attribute.second.asFloat();
        } else if (attribute.first == "dataSource") {
            setDataSource(attribute.second.toString());
        }
    }
}

void Progress::onEnterStage() {
    Image::onEnterStage();
    DataSourceListener::onEnterStage();
}

void Progress::onDataChanged(const Value& newValue) {
    value = newValue.asFloat();
}

void Progress::draw() {
    Render* renderer = BaseRender::current();
    // A negative width would reach the renderer as a rectangle reaching left of the node, which a
    // back end may take as its mirror image; below zero nothing is shown (and not a number counts
    // as zero, which std::max gives here).
    const float width = std::max(0.0f, size.x * value);
    renderer->pushClip();
    renderer->setClip(Rect(0.0f, 0.0f, width, size.y), false);
    Image::draw();
    renderer->popClip();
}

} // namespace tarn
