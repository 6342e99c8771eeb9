/*
 * Works out the offset at reset: from 350 to an end angle of 10 it is -340, not +20.
 */
#include "actions/RotateToAction.h"

#include "scene/Node.h"

namespace tarn {

RotateToAction::RotateToAction(float angle, float duration) : RotateAction(0.0f, duration) {
    endAngle = angle;
}

void RotateToAction::reset() {
    if (target) {
        startAngle = target->getAngle();
    }
    angleOffset = endAngle - startAngle;
    elapsed = 0.0f;
    lastStep = 0.0f;
}

} // namespace tarn
