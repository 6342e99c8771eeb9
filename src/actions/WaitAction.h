#pragma once

#include "actions/IntervalAction.h"

namespace tarn {

// A pause: changes nothing for its duration.
class WaitAction : public IntervalAction {
public:
    WaitAction() = default;
    explicit WaitAction(float duration) : IntervalAction(duration) {}
};

} // namespace tarn
