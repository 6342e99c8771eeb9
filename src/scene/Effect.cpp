#include "scene/Effect.h"

#include "core/Scheduler.h"

#include <algorithm>
#include <limits>

namespace tarn {

Effect::Effect() {
    setAutoRemove(true, false);
}

// The node's destructor takes the effect out of the scheduler.
Effect::~Effect() = default;

void Effect::onEnterStage() {
    Scheduler::instance().add(this);
}

void Effect::onAfterEnterStage() {
    setAutoRemove(true, true);
}

void Effect::onExitStage() {
    Scheduler::instance().remove(this);
}

void Effect::onUpdate(float dt) {
    elapsed += dt;
    endSeenByFrame = elapsed > duration;
}

float Effect::secondsUntilDue() const {
    // Finished once more than the duration has passed. The time slept past the end still wants the
    // frame that removes it; after that frame nothing is left to wait for, even where no draw pass
    // reaches it (a parent that is not drawn), which would otherwise ask for frames for ever.
    if (endSeenByFrame) {
        return std::numeric_limits<float>::infinity();
    }
    return std::max(0.0f, duration - elapsed);
}

void Effect::onIdle(float seconds) {
    elapsed += seconds;
}

bool Effect::isFinished() {
    if (elapsed > duration) {
        return true;
    }
    return Node::isFinished();
}

} // namespace tarn
