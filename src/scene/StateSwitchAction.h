#pragma once

#include "actions/IntervalAction.h"
#include "scene/NodeState.h"

namespace tarn {

// Animates a node from one state to another: every property the target state has moves linearly
// with the progress. A state that shows the node shows it at the start, one that hides it hides it at
// the end, and takes no pointer input from the start (the player sees what lies beneath come); the
// enabled flag takes its new value at the start.
class StateSwitchAction : public IntervalAction {
public:
    StateSwitchAction(const NodeState& from, const NodeState& to, float duration);
    // A switch stopped before its end (another state asked for meanwhile) leaves the node taking
    // input again.
    ~StateSwitchAction() override;

    void update(float progress) override;

private:
    NodeState from;
    NodeState to;
    // This switch marked its node as leaving and has not yet hidden it.
    bool markedLeaving = false;
};

} // namespace tarn
