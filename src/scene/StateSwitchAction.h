#pragma once

#include "actions/IntervalAction.h"
#include "scene/NodeState.h"

namespace tarn {

// Animates a node from one state to another: every property the target state has moves linearly
// with the progress. A state that shows the node shows it at the start, one that hides it hides it at
// the end; the enabled flag takes its new value at the start.
class StateSwitchAction : public IntervalAction {
public:
    StateSwitchAction(const NodeState& from, const NodeState& to, float duration);

    void update(float progress) override;

private:
    NodeState from;
    NodeState to;
};

} // namespace tarn
