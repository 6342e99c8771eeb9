#pragma once

#include "actions/MoveAction.h"

namespace tarn {

// Moves the node to a position over the duration, from wherever it is when started.
class MoveToAction : public MoveAction {
public:
    MoveToAction() = default;
    MoveToAction(const glm::vec2& target, float duration);

    // "x", "y": the position to reach (0 when absent).
    void loadAttributes(const std::map<std::string, Value>& attributes) override;
    // Captures the node's position as the start; the offset is what remains to the target.
    void reset() override;
};

} // namespace tarn
