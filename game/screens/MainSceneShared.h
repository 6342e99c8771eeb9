#pragma once

#include <memory>
#include <string>

namespace tarn {
class Application;
class Node;
class Scene;
} // namespace tarn

// What the main menu's source files share; not for other screens.
namespace mainscene_detail {

// Hands the application a new scene. The scene being replaced is usually the one whose handler (a
// script, a button's click) is still running, and the rest of the frame may still walk it, so it is
// kept alive until the scheduler's pass at the start of the next frame.
void replaceScene(tarn::Application* application, std::shared_ptr<tarn::Scene> next);

// How the menu opens its panels and pop-ups: the current state is pushed, so that popState returns.
void pushAndSetState(tarn::Scene& scene, const std::string& state, float time);

// How the menu shows, hides, enables or disables a node for the player it shows. Going back to the
// "default" state restores every node as it was then captured, which at first is the layout's
// look; the menu's choice is captured as the node's default, so that it outlasts every trip to a
// panel or pop-up and back.
void keepShown(tarn::Node& node, bool shown);
void keepEnabled(tarn::Node& node, bool enabled);

} // namespace mainscene_detail
