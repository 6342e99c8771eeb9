/*
 * Passes its own progress, through the curve when there is one, to the update of an owned inner
 * action, whose own step is not used.
 */
#include "actions/EasingAction.h"

#include "core/Log.h"

#include <utility>

namespace tarn {

EasingAction::EasingAction(IntervalAction* inner) : EasingAction(inner, nullptr) {}

EasingAction::EasingAction(IntervalAction* inner, std::function<float(float)> curve)
    : IntervalAction(inner ? inner->getDuration() : 0.0f), curve(std::move(curve)) {
    addInner(inner);
}

void EasingAction::addInner(Action* action) {
    auto* interval = dynamic_cast<IntervalAction*>(action);
    if (!interval) {
        if (action) {
            log("EasingAction: an inner action without a duration is dropped");
        }
        delete action;
        return;
    }
    inner.reset(interval);
}

void EasingAction::reset() {
    if (inner) {
        // Has to precede the base reset, whose update(0) reaches the inner action and needs its
        // target and start values in place.
        inner->start(target);
    }
    IntervalAction::reset();
}

bool EasingAction::isDone() const {
    if (!inner) {
        return started;
    }
    return IntervalAction::isDone();
}

void EasingAction::update(float progress) {
    if (inner) {
        inner->update(curve ? curve(progress) : progress);
    }
}

} // namespace tarn
