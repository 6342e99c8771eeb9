#include "actions/IntervalAction.h"

#include <algorithm>

namespace tarn {

void IntervalAction::reset() {
    elapsed = 0.0f;
    lastStep = 0.0f;
    update(0.0f);
}

void IntervalAction::finish() {
    elapsed = duration;
}

bool IntervalAction::isDone() const {
    if (duration > 0.0f) {
        return elapsed >= duration;
    }
    return started;
}

void IntervalAction::step(float dt) {
    elapsed += dt;
    lastStep = dt;
    // A duration of 0 (or a nonsensical negative one) has nothing to spread the change over.
    const float progress = duration > 0.0f ? std::min(elapsed / duration, 1.0f) : 1.0f;
    update(progress);
}

void IntervalAction::update(float) {}

} // namespace tarn
