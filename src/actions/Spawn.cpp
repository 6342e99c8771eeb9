/*
 * Drives its inner actions side by side, giving each its own progress worked out from one shared
 * local time. Reset only measures the duration and clears the counters; update starts an action
 * just before its first progress.
 */
#include "actions/Spawn.h"

#include "core/Log.h"

#include <algorithm>

namespace tarn {

Spawn::Spawn(std::initializer_list<IntervalAction*> inner) {
    for (IntervalAction* action : inner) {
        addInner(action);
    }
}

void Spawn::addInner(Action* inner) {
    auto* interval = dynamic_cast<IntervalAction*>(inner);
    if (!interval) {
        if (inner) {
            log("Spawn: an inner action without a duration is dropped");
        }
        delete inner;
        return;
    }
    actions.emplace_back(interval);
    duration = std::max(duration, interval->getDuration());
}

void Spawn::reset() {
    duration = 0.0f;
    for (const auto& action : actions) {
        duration = std::max(duration, action->getDuration());
    }
    elapsed = 0.0f;
    lastStep = 0.0f;
}

void Spawn::update(float progress) {
    const float t = progress * duration;
    for (const auto& action : actions) {
        if (!action->isStarted()) {
            action->start(target);
        }
        const float innerDuration = action->getDuration();
        // A shorter action is held at its end: at t = 3, one of 2 seconds gets 1 and one of 6 gets
        // 0.5.
        action->update(innerDuration > 0.0f ? std::min(t / innerDuration, 1.0f) : 1.0f);
    }
}

} // namespace tarn
