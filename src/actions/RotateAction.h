#pragma once

#include "actions/IntervalAction.h"

namespace tarn {

// Turns the node by an angle in degrees over the duration, from its angle when started. Angles are
// not wrapped. An action file cannot give the angle, so a file's "rotate" leaves the angle alone.
class RotateAction : public IntervalAction {
public:
    RotateAction() = default;
    RotateAction(float angle, float duration);

    // Captures the node's angle as the start; progress 0 is not applied.
    void reset() override;
    void update(float progress) override;

protected:
    float angleOffset = 0.0f;
    float startAngle = 0.0f;
    float endAngle = 0.0f;
};

} // namespace tarn
