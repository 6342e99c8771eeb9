#pragma once

#include "actions/IntervalAction.h"

namespace tarn {

// An action without duration, done after its first step.
class InstantAction : public IntervalAction {
public:
    InstantAction() = default;

    bool isDone() const override { return started; }
};

} // namespace tarn
