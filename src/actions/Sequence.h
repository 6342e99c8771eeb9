#pragma once

#include "actions/IntervalAction.h"

#include <initializer_list>
#include <memory>
#include <vector>

namespace tarn {

// Runs its inner actions one after another on its own target. A duration read before the inner
// actions are added ("d" in a file) delays the first of them.
class Sequence : public IntervalAction {
public:
    Sequence() = default;
    // Takes ownership of every inner action, in order.
    Sequence(std::initializer_list<IntervalAction*> inner);

    // Appends an interval action as the next entry, from the current duration on; the sequence's
    // duration grows by the inner action's. Anything else is disposed of.
    void addInner(Action* inner) override;
    // Forgets the current entry and applies progress 0, which starts the first entry; the entries are
    // then marked as not started, so each is started afresh when reached (except one without
    // duration that this reset ran).
    void reset() override;
    // Done when its time is up and every entry without a duration has run.
    bool isDone() const override;
    // Starts and steps the entry that the time falls in.
    void update(float progress) override;

private:
    struct Entry {
        float startTime;
        float endTime;
        std::unique_ptr<IntervalAction> action;
    };

    // The entry to run at local time t, or -1 when there is none.
    int chooseEntry(float t) const;

    std::vector<Entry, RecycledAllocator<Entry>> entries;
    int current = -1;
};

} // namespace tarn
