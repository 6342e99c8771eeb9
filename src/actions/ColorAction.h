#pragma once

#include "actions/IntervalAction.h"
#include "core/Color.h"

namespace tarn {

// Blends the node's colour, alpha included, to a target colour over the duration.
class ColorAction : public IntervalAction {
public:
    ColorAction() = default;
    ColorAction(const Color& targetColor, float duration);

    // "color": six or eight hexadecimal digits, red, green, blue and an optional alpha.
    void loadAttributes(const std::map<std::string, Value>& attributes) override;
    // Captures the node's colour as the start; without a duration the node takes the target colour
    // at once. Progress 0 is not applied.
    void reset() override;
    void update(float progress) override;

private:
    Color startColor;
    Color targetColor;
};

} // namespace tarn
