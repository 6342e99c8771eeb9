/*
 * Turns the attributes of an element, or the present values of a node, into flagged properties,
 * and writes the flagged ones back to a node. A value counts only while its flag is set, so a
 * number that is absent or unreadable leaves that property of the node as it was. Only x and y of
 * the vectors are read from an element or written to a node, so the node's z values stay
 * untouched.
 */
#include "scene/NodeState.h"

#include "core/Log.h"
#include "core/Value.h"
#include "scene/Node.h"
#include "scene/SceneFile.h"

#include <tinyxml2.h>

namespace tarn {

NodeState::NodeState(tinyxml2::XMLElement* element) {
    if (!element) {
        return;
    }
    auto number = [element](const char* key, float& out) {
        const char* text = element->Attribute(key);
        if (!text) {
            return false;
        }
        if (SceneFile::parseNumber(text, out)) {
            return true;
        }
        log("Node: state attribute \"%s\" is not a number: \"%s\" (in %s); ignored", key, text,
            SceneFile::current().c_str());
        return false;
    };
    float x = 0.0f;
    float y = 0.0f;
    // Both are read before the choice below, so a lone coordinate gets its own flag: x="10"
    // without y sets hasX, and applyTo() then leaves the node's y alone.
    const bool gotX = number("x", x);
    const bool gotY = number("y", y);
    if (gotX && gotY) {
        position.x = x;
        position.y = y;
        hasPosition = true;
    } else if (gotX) {
        position.x = x;
        hasX = true;
    } else if (gotY) {
        position.y = y;
        hasY = true;
    }
    // A pair counts only when both halves are numbers; both are read, so each bad one is logged.
    auto pair = [&](const char* first, const char* second, glm::vec3& out) {
        glm::vec2 read(0.0f);
        const bool gotFirst = number(first, read.x);
        const bool gotSecond = number(second, read.y);
        if (gotFirst && gotSecond) {
            out.x = read.x;
            out.y = read.y;
            return true;
        }
        return false;
    };
    if (pair("w", "h", size)) {
        hasSize = true;
    }
    if (pair("scale_x", "scale_y", scale)) {
        hasScale = true;
    }
    // Read after the pair, so a uniform scale overrides it: scale_x="2" scale_y="3" scale="4" ends
    // as 4 by 4.
    float both = 0.0f;
    if (number("scale", both)) {
        scale.x = both;
        scale.y = both;
        hasScale = true;
    }
    if (number("angle", angle)) {
        hasAngle = true;
    }
    if (const char* text = element->Attribute("color")) {
        color.parseHex(text);
        hasColor = true;
    }
    if (const char* text = element->Attribute("visible")) {
        visible = Value(text).asBool();
        hasVisible = true;
    }
    if (const char* text = element->Attribute("enabled")) {
        enabled = Value(text).asBool();
        hasEnabled = true;
    }
    if (const char* text = element->Attribute("name")) {
        name = text;
    }
}

NodeState::NodeState(const Node& node)
    : hasPosition(true), hasSize(true), hasColor(true), hasAngle(true), hasScale(true), hasVisible(true),
      hasEnabled(true), position(node.position), size(node.size), color(node.color), angle(node.angle),
      scale(node.scale), visible(node.visible), enabled(node.enabled) {}

// The hooks run in the middle of the work: onResize() sees the new position and size but still the
// old scale, angle and colour. They run whenever the flag is set, even if the value is unchanged.
// Colour and visibility need no dirty mark, since Node::render() reads them afresh at each pass.
void NodeState::applyTo(Node& node) const {
    if (hasPosition) {
        node.position.x = position.x;
        node.position.y = position.y;
        node.dirty = true;
    }
    if (hasX) {
        node.position.x = position.x;
        node.dirty = true;
    }
    if (hasY) {
        node.position.y = position.y;
        node.dirty = true;
    }
    if (hasSize) {
        node.size.x = size.x;
        node.size.y = size.y;
        node.sizeSet = true;
        node.onResize();
    }
    if (hasScale) {
        node.scale.x = scale.x;
        node.scale.y = scale.y;
        node.dirty = true;
    }
    if (hasAngle) {
        node.angle = angle;
        node.dirty = true;
    }
    if (hasColor) {
        node.color = color;
    }
    if (hasVisible) {
        node.visible = visible;
    }
    if (hasEnabled) {
        node.enabled = enabled;
        node.onEnabledChanged();
    }
}

} // namespace tarn
