#pragma once

#include "actions/Action.h"

namespace tarn {

// An action that runs for a duration and applies its effect as a progress from 0 to 1; the base of
// every concrete action.
class IntervalAction : public Action {
public:
    IntervalAction() = default;
    // A negative duration counts as 0.
    explicit IntervalAction(float duration) : duration(validDuration(duration)) {}

    // "d": the duration in seconds.
    void loadAttributes(const std::map<std::string, Value>& attributes) override;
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
    // A negative (or not-a-number) duration has nothing to spread over and counts as 0.
    static float validDuration(float seconds) { return seconds > 0.0f ? seconds : 0.0f; }
    // Reads the attribute as a decimal number into out. An absent attribute leaves out alone, and so
    // does text that is no number, with a log line naming the attribute.
    static void readFloat(const std::map<std::string, Value>& attributes, const std::string& name,
                          float& out);

    float duration = 0.0f;
    float elapsed = 0.0f;
    float lastStep = 0.0f;
};

} // namespace tarn
