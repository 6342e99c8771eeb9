/*
 * Blends a node between two recorded states as the action's progress runs. The constructor copies
 * both states, so each update computes its values from the same start and end rather than from
 * what the node shows at the time. The target state's flags choose which properties are touched.
 */
#include "scene/StateSwitchAction.h"

#include "scene/Node.h"

#include <glm/vec2.hpp>

namespace tarn {

namespace {

float mix(float from, float to, float progress) {
    return from + progress * (to - from);
}

glm::vec2 mix(const glm::vec3& from, const glm::vec3& to, float progress) {
    return glm::vec2(mix(from.x, to.x, progress), mix(from.y, to.y, progress));
}

} // namespace

StateSwitchAction::StateSwitchAction(const NodeState& from, const NodeState& to, float duration)
    : IntervalAction(duration), from(from), to(to) {}

StateSwitchAction::~StateSwitchAction() {
    if (markedLeaving && target) {
        target->setLeaving(false);
    }
}

void StateSwitchAction::update(float progress) {
    Node* node = target.get();
    if (!node) {
        return;
    }
    if (to.hasPosition) {
        node->setPosition(mix(from.position, to.position, progress));
    }
    if (to.hasX) {
        // The other coordinate is read back from the node, so a state with only x leaves y to
        // whatever else moves it.
        node->setPosition(mix(from.position.x, to.position.x, progress), node->getPosition().y);
    }
    if (to.hasY) {
        node->setPosition(node->getPosition().x, mix(from.position.y, to.position.y, progress));
    }
    if (to.hasSize) {
        node->setSize(mix(from.size, to.size, progress));
    }
    if (to.hasScale) {
        node->setScale(mix(from.scale, to.scale, progress));
    }
    if (to.hasAngle) {
        node->setAngle(mix(from.angle, to.angle, progress));
    }
    if (to.hasColor) {
        Color blended;
        blended.lerp(from.color, to.color, progress);
        node->setColor(blended);
    }
    if (to.hasVisible) {
        if (to.visible && progress == 0.0f) {
            node->setVisible(true);
        } else if (!to.visible && progress == 1.0f) {
            node->setVisible(false);
        }
        // Tested after the visibility change above: at progress 1 the node is already hidden, so
        // the else branch runs and clears the mark. A node that was hidden beforehand is not
        // marked.
        if (!to.visible && node->isVisible() && progress < 1.0f) {
            node->setLeaving(true);
            markedLeaving = true;
        } else if (markedLeaving) {
            node->setLeaving(false);
            markedLeaving = false;
        }
    }
    if (to.hasEnabled && progress == 0.0f) {
        node->setEnabled(to.enabled);
    }
}

} // namespace tarn
