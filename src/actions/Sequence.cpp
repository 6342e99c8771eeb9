/*
 * Lays inner actions end to end on one time line. Each update turns the progress into a local
 * time, picks one entry for it and steps that entry up to that time. Entries are started only when
 * reached or jumped over, not when added. Entries without a duration cover no time, so choosing,
 * resetting and finishing treat them separately, by whether they have run.
 */
#include "actions/Sequence.h"

#include "core/Log.h"

#include <algorithm>

namespace tarn {

Sequence::Sequence(std::initializer_list<IntervalAction*> inner) {
    entries.reserve(inner.size());
    for (IntervalAction* action : inner) {
        addInner(action);
    }
}

void Sequence::addInner(Action* inner) {
    auto* interval = dynamic_cast<IntervalAction*>(inner);
    if (!interval) {
        if (inner) {
            log("Sequence: an inner action without a duration is dropped");
        }
        delete inner;
        return;
    }
    // Each entry begins where the last one ended: from a duration of 0, actions of 2 and 3 seconds
    // get 0 to 2 and 2 to 5, and the duration becomes 5.
    const float startTime = duration;
    const float endTime = startTime + interval->getDuration();
    entries.push_back(Entry{startTime, endTime, std::unique_ptr<IntervalAction>(interval)});
    duration = endTime;
}

void Sequence::reset() {
    current = -1;
    // Noted before the base reset, which applies progress 0 and can start an entry; the loop below
    // needs to tell such an entry from one started earlier.
    std::vector<bool, RecycledAllocator<bool>> startedBefore;
    startedBefore.reserve(entries.size());
    for (const Entry& entry : entries) {
        startedBefore.push_back(entry.action->isStarted());
    }
    IntervalAction::reset();
    for (size_t i = 0; i < entries.size(); ++i) {
        IntervalAction& action = *entries[i].action;
        // An entry without duration that this reset has just started has done its work (a function
        // has been called); starting it again at the next update would call the function twice.
        if (action.getDuration() <= 0.0f && action.isStarted() && !startedBefore[i]) {
            continue;
        }
        clearStarted(action);
    }
}

bool Sequence::isDone() const {
    if (!IntervalAction::isDone()) {
        return false;
    }
    // An update runs one entry only, so an entry without a duration may still be waiting when the
    // time is up.
    return std::all_of(entries.begin(), entries.end(), [](const Entry& entry) {
        return entry.action->getDuration() > 0.0f || entry.action->isDone();
    });
}

int Sequence::chooseEntry(float t) const {
    for (size_t i = 0; i < entries.size(); ++i) {
        const Entry& entry = entries[i];
        if (entry.startTime <= t && t < entry.endTime) {
            return static_cast<int>(i);
        }
        // No time falls in an empty range, so such an entry is chosen by not being done. With
        // entries of 2, 0 and 3 seconds, t = 2.5 picks the middle one until it is done, then the
        // last.
        if (entry.action->getDuration() <= 0.0f && !entry.action->isDone()) {
            return static_cast<int>(i);
        }
    }
    // Only the last entry is brought to its very end.
    if (!entries.empty() && t == duration) {
        return static_cast<int>(entries.size()) - 1;
    }
    return -1;
}

void Sequence::update(float progress) {
    const float t = progress * duration;
    const int chosen = chooseEntry(t);
    if (chosen < 0) {
        log("Sequence: no inner!");
        return;
    }
    // Entries jumped over in one step are started (their start values captured) but never stepped.
    if (current >= 0 && chosen != current) {
        const int from = std::min(current, chosen);
        const int to = std::max(current, chosen);
        for (int i = from + 1; i < to; ++i) {
            IntervalAction& skipped = *entries[static_cast<size_t>(i)].action;
            if (!skipped.isStarted()) {
                skipped.start(target);
            }
        }
    }
    Entry& entry = entries[static_cast<size_t>(chosen)];
    IntervalAction& action = *entry.action;
    if (!action.isStarted()) {
        action.start(target);
    }
    if (action.getDuration() > 0.0f) {
        // The step is the gap between the entry's own elapsed time and its place on the time line:
        // at t = 3.5, an entry that starts at 2 and has 1 second elapsed is stepped by 0.5.
        action.step(t - entry.startTime - action.getElapsed());
    } else {
        action.step(lastStep);
    }
    current = chosen;
}

} // namespace tarn
