/*
 * Interpolates a node's scale linearly: reset captures the start and the difference to the target,
 * and update adds the progress's share of it.
 */
#include "actions/ScaleAction.h"

#include "scene/Node.h"

namespace tarn {

ScaleAction::ScaleAction(const glm::vec2& targetScale, float duration)
    : IntervalAction(duration), targetScale(targetScale) {}

void ScaleAction::loadAttributes(const std::map<std::string, Value>& attributes) {
    IntervalAction::loadAttributes(attributes);
    readFloat(attributes, "x", targetScale.x);
    readFloat(attributes, "y", targetScale.y);
}

void ScaleAction::reset() {
    if (target) {
        startScale = glm::vec2(target->getScale());
        scaleOffset = targetScale - startScale;
    }
    // Comes last because it applies progress 0, and update then needs the start captured above.
    IntervalAction::reset();
}

void ScaleAction::update(float progress) {
    if (target) {
        target->setScale(startScale + progress * scaleOffset);
    }
}

} // namespace tarn
