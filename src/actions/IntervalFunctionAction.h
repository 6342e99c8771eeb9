#pragma once

#include "actions/IntervalAction.h"

#include <functional>

namespace tarn {

// Calls a function with the target node and the progress, 0 when started and at every step after.
class IntervalFunctionAction : public IntervalAction {
public:
    IntervalFunctionAction(float duration, std::function<void(Node*, float)> function);
    // Duration 0: progress 0 when started, 1 at the first step.
    explicit IntervalFunctionAction(std::function<void(Node*, float)> function);

    void update(float progress) override;

private:
    std::function<void(Node*, float)> function;
};

} // namespace tarn
