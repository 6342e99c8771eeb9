#pragma once

#include "actions/Action.h"

namespace tarn {

// An action that runs for a duration and applies its effect as a progress from 0 to 1; the base of
// every concrete action.
class IntervalAction : public Action {
public:
    IntervalAction() = default;
    explicit IntervalAction(float duration) : duration(duration) {}

    // Back to progress 0, applied at once.
    void reset() override;
    void finish() override;
    // With a duration, once the elapsed time reaches it; without one, after the first step.
    bool isDone() const override;
    // Adds dt to the elapsed time and applies the progress, at most 1; without a duration the
    // progress is always 1.
    void step(float dt) override;
    // Applies the action at a progress from 0 (start) to 1 (end).
    virtual void update(float progress);

    float getDuration() const { return duration; }
    float getElapsed() const { return elapsed; }
    float getLastStep() const { return lastStep; }

protected:
    float duration = 0.0f;
    float elapsed = 0.0f;
    float lastStep = 0.0f;
};

} // namespace tarn
