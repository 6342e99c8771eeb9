/*
 * Sets the angle to the one captured at reset plus the progress's share of the offset: from 350 by
 * 20, progress 1 gives 370.
 */
#include "actions/RotateAction.h"

#include "scene/Node.h"

namespace tarn {

RotateAction::RotateAction(float angle, float duration) : IntervalAction(duration), angleOffset(angle) {}

void RotateAction::reset() {
    if (target) {
        startAngle = target->getAngle();
    }
    endAngle = startAngle + angleOffset;
    elapsed = 0.0f;
    lastStep = 0.0f;
}

void RotateAction::update(float progress) {
    if (target) {
        target->setAngle(startAngle + progress * angleOffset);
    }
}

} // namespace tarn
