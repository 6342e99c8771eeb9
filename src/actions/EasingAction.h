#pragma once

#include "actions/IntervalAction.h"

#include <functional>
#include <memory>

namespace tarn {

// Drives one inner action with its own duration, through an optional curve that maps its progress
// to the inner action's. Without an inner action it is done at once.
class EasingAction : public IntervalAction {
public:
    EasingAction() = default;
    // Takes ownership of the inner action and its duration.
    explicit EasingAction(IntervalAction* inner);
    EasingAction(IntervalAction* inner, std::function<float(float)> curve);

    // The inner action becomes the eased one, replacing an earlier one; anything without a duration
    // is disposed of.
    void addInner(Action* inner) override;
    // Starts the inner action on the easing's target, then applies progress 0.
    void reset() override;
    bool isDone() const override;
    void update(float progress) override;

private:
    std::unique_ptr<IntervalAction> inner;
    std::function<float(float)> curve;
};

} // namespace tarn
