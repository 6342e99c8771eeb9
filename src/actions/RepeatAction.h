#pragma once

#include "actions/IntervalAction.h"

#include <memory>

namespace tarn {

// Restarts its inner action for ever; it ends only when its node's actions are removed. Without an
// inner action there is nothing to repeat and it is done at once.
class RepeatAction : public IntervalAction {
public:
    RepeatAction() = default;
    // Takes ownership of the inner action.
    explicit RepeatAction(IntervalAction* inner);

    // The inner action becomes the repeated one, replacing an earlier one; anything without a
    // duration is disposed of.
    void addInner(Action* inner) override;
    // Starts the inner action on the repeat's target.
    void reset() override;
    bool isDone() const override;
    // Steps the inner action; when it ends within the step it restarts and gets the rest of the step.
    void step(float dt) override;

private:
    std::unique_ptr<IntervalAction> inner;
};

} // namespace tarn
