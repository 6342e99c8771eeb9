/*
 * Turns a destination into an offset at reset, then leaves the movement to MoveAction's update.
 */
#include "actions/MoveToAction.h"

#include "scene/Node.h"

namespace tarn {

MoveToAction::MoveToAction(const glm::vec2& target, float duration) : MoveAction(glm::vec2(0.0f), duration) {
    endPosition = target;
}

void MoveToAction::loadAttributes(const std::map<std::string, Value>& attributes) {
    // MoveAction's version is bypassed, as it would read "x" and "y" into the offset.
    IntervalAction::loadAttributes(attributes);
    readFloat(attributes, "x", endPosition.x);
    readFloat(attributes, "y", endPosition.y);
}

void MoveToAction::reset() {
    if (target) {
        startPosition = glm::vec2(target->getPosition());
        offset = endPosition - startPosition;
    }
    IntervalAction::reset();
}

} // namespace tarn
