#pragma once

#include "core/Color.h"

#include <glm/vec3.hpp>

#include <string>

namespace tinyxml2 {
class XMLElement;
}

namespace tarn {

class Node;

// A named set of optional node properties, each with its own flag, read from a "state" element or
// captured from a node, applied at once or animated by StateSwitchAction.
class NodeState {
public:
    // Nothing set.
    NodeState() = default;
    // Read from a "state" element; an attribute that is not a number is logged and left out.
    explicit NodeState(tinyxml2::XMLElement* element);
    // Every property of the node but the x-only and y-only ones; no name.
    explicit NodeState(const Node& node);

    // Sets the flagged properties on the node at once.
    void applyTo(Node& node) const;

    bool hasPosition = false;
    bool hasSize = false;
    bool hasColor = false;
    bool hasAngle = false;
    bool hasScale = false;
    bool hasVisible = false;
    bool hasEnabled = false;
    bool hasX = false;
    bool hasY = false;
    glm::vec3 position{0.0f};
    glm::vec3 size{0.0f};
    Color color;
    float angle = 0.0f;
    glm::vec3 scale{0.0f};
    std::string name;
    bool visible = false;
    bool enabled = false;
};

} // namespace tarn
