/*
 * Captures the node's position at reset and places the node along the offset from there.
 */
#include "actions/MoveAction.h"

#include "scene/Node.h"

namespace tarn {

MoveAction::MoveAction(const glm::vec2& offset, float duration) : IntervalAction(duration), offset(offset) {}

void MoveAction::loadAttributes(const std::map<std::string, Value>& attributes) {
    IntervalAction::loadAttributes(attributes);
    readFloat(attributes, "x", offset.x);
    readFloat(attributes, "y", offset.y);
}

void MoveAction::reset() {
    if (target) {
        startPosition = glm::vec2(target->getPosition());
        endPosition = startPosition + offset;
    }
    IntervalAction::reset();
}

void MoveAction::update(float progress) {
    if (target) {
        // Worked out from the start each time, so rounding does not add up: from x 10 with offset
        // 20, progress 0.5 gives 20.
        target->setPosition(startPosition + progress * offset);
    }
}

} // namespace tarn
