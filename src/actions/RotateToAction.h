#pragma once

#include "actions/RotateAction.h"

namespace tarn {

// Turns the node to an angle in degrees over the duration, the plain difference away (not the
// shorter way round). A file's "rotate_to" turns the node to 0.
class RotateToAction : public RotateAction {
public:
    RotateToAction() = default;
    RotateToAction(float angle, float duration);

    // Captures the node's angle as the start; progress 0 is not applied.
    void reset() override;
};

} // namespace tarn
