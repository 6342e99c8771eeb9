#include "actions/RepeatAction.h"

#include "core/Log.h"

namespace tarn {

RepeatAction::RepeatAction(IntervalAction* inner) {
    addInner(inner);
}

void RepeatAction::addInner(Action* action) {
    auto* interval = dynamic_cast<IntervalAction*>(action);
    if (!interval) {
        if (action) {
            log("RepeatAction: an inner action without a duration is dropped");
        }
        delete action;
        return;
    }
    inner.reset(interval);
}

void RepeatAction::reset() {
    elapsed = 0.0f;
    lastStep = 0.0f;
    if (inner) {
        inner->start(target);
    }
}

bool RepeatAction::isDone() const {
    return !inner && started;
}

void RepeatAction::step(float dt) {
    // The repeat's own time is kept too, so that a sequence that holds a repeat with a duration of
    // its own steps it by the time that really passed.
    elapsed += dt;
    lastStep = dt;
    if (!inner) {
        return;
    }
    inner->step(dt);
    if (inner->isDone()) {
        const float overshoot = inner->getElapsed() - inner->getDuration();
        inner->reset();
        inner->step(overshoot);
    }
}

} // namespace tarn
