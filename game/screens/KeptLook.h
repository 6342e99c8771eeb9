#pragma once

namespace tarn {
class Node;
} // namespace tarn

// How a screen shows, hides, enables, disables or sizes a node for the player and the progress it shows.
// Going back to the "default" state (the end of every panel or pop-up) restores each node as it was
// last captured, which at first is the look the layout loaded; the screen's choice is captured as the
// node's default, so that it outlasts every trip to a panel or pop-up and back.
void keepShown(tarn::Node& node, bool shown);
void keepEnabled(tarn::Node& node, bool enabled);
void keepSize(tarn::Node& node, float width, float height);
