#pragma once

#include "actions/IntervalAction.h"

#include <glm/vec2.hpp>

namespace tarn {

// Moves the node by an offset over the duration, from wherever it is when started.
class MoveAction : public IntervalAction {
public:
    MoveAction() = default;
    MoveAction(const glm::vec2& offset, float duration);

    // "x", "y": the offset (0 when absent).
    void loadAttributes(const std::map<std::string, Value>& attributes) override;
    // Captures the node's position as the start.
    void reset() override;
    void update(float progress) override;

protected:
    glm::vec2 offset{0.0f};
    glm::vec2 startPosition{0.0f};
    glm::vec2 endPosition{0.0f};
};

} // namespace tarn
