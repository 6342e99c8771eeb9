#pragma once

#include "actions/IntervalAction.h"

#include <string>
#include <vector>

// An interval action that records what its owner does with it: each start (a reset), each step and
// each progress applied, in one shared journal when given one.
class ActionProbe : public tarn::IntervalAction {
public:
    explicit ActionProbe(float duration, std::string name = "probe",
                         std::vector<std::string>* journal = nullptr)
        : IntervalAction(duration), name(std::move(name)), journal(journal) {}

    void reset() override {
        ++resets;
        note("reset");
        IntervalAction::reset();
    }
    void step(float dt) override {
        steps.push_back(dt);
        IntervalAction::step(dt);
    }
    void update(float progress) override {
        progresses.push_back(progress);
        note("update");
    }
    float lastProgress() const { return progresses.empty() ? -1.0f : progresses.back(); }

    std::string name;
    std::vector<std::string>* journal;
    int resets = 0;
    std::vector<float> steps;
    std::vector<float> progresses;

private:
    void note(const char* what) {
        if (journal) {
            journal->push_back(name + " " + what);
        }
    }
};
