#pragma once

#include "actions/IntervalAction.h"

#include <glm/vec2.hpp>

namespace tarn {

// Scales the node to the given factors over the duration, from its scale when started.
class ScaleAction : public IntervalAction {
public:
    ScaleAction() = default;
    ScaleAction(const glm::vec2& targetScale, float duration);

    // "x", "y": the factors to reach (0 when absent, so an element with only "x" shrinks y to 0).
    void loadAttributes(const std::map<std::string, Value>& attributes) override;
    // Captures the node's scale as the start.
    void reset() override;
    void update(float progress) override;

private:
    glm::vec2 scaleOffset{0.0f};
    glm::vec2 startScale{0.0f};
    glm::vec2 targetScale{0.0f};
};

} // namespace tarn
