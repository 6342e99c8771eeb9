/*
 * Applies a visibility, enabled state or size to a node, then captures it; capturing first would
 * keep the old look.
 */
#include "screens/KeptLook.h"

#include "scene/Node.h"

void keepShown(tarn::Node& node, bool shown) {
    node.setVisible(shown);
    node.captureDefaultState(true);
}

void keepEnabled(tarn::Node& node, bool enabled) {
    node.setEnabled(enabled);
    node.captureDefaultState(true);
}

void keepSize(tarn::Node& node, float width, float height) {
    node.setSize({width, height});
    node.captureDefaultState(true);
}
