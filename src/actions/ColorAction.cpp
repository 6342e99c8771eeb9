/*
 * Sets the node's colour at each progress to a blend between the colour captured at reset and the
 * target colour.
 */
#include "actions/ColorAction.h"

#include "scene/Node.h"

namespace tarn {

ColorAction::ColorAction(const Color& targetColor, float duration)
    : IntervalAction(duration), targetColor(targetColor) {}

void ColorAction::loadAttributes(const std::map<std::string, Value>& attributes) {
    IntervalAction::loadAttributes(attributes);
    const auto found = attributes.find("color");
    if (found != attributes.end()) {
        targetColor.parseHex(found->second.toString());
    }
}

void ColorAction::reset() {
    if (target) {
        startColor = target->getColor();
        if (duration <= 0.0f) {
            target->setColor(targetColor);
        }
    }
    // The base reset is not called: its update(0) would put the start colour back over a target
    // colour applied just above.
    elapsed = 0.0f;
    lastStep = 0.0f;
}

void ColorAction::update(float progress) {
    if (target) {
        Color blended;
        blended.lerp(startColor, targetColor, progress);
        target->setColor(blended);
    }
}

} // namespace tarn
