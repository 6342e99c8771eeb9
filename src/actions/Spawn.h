#pragma once

#include "actions/IntervalAction.h"

#include <initializer_list>
#include <memory>
#include <vector>

namespace tarn {

// Runs its inner actions together, for as long as the longest of them. The inner actions are driven
// by their progress alone, so an inner repeat (which works only through its steps) does nothing.
class Spawn : public IntervalAction {
public:
    Spawn() = default;
    // Takes ownership of every inner action.
    Spawn(std::initializer_list<IntervalAction*> inner);

    // Appends an interval action; anything else is disposed of.
    void addInner(Action* inner) override;
    // The duration becomes that of the longest inner action, whatever was read from a file; the
    // inner actions are started at the first update.
    void reset() override;
    void update(float progress) override;

private:
    std::vector<std::unique_ptr<IntervalAction>> actions;
};

} // namespace tarn
