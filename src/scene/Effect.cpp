#include "scene/Effect.h"

#include "core/Scheduler.h"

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
}

float Effect::secondsUntilDue() const {
    // Finished once more than the duration has passed.
    return elapsed > duration ? std::numeric_limits<float>::infinity() : duration - elapsed;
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
