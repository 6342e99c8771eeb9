#include "scene/Effect.h"

#include "core/Scheduler.h"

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

bool Effect::isFinished() {
    if (elapsed > duration) {
        return true;
    }
    return Node::isFinished();
}

} // namespace tarn
