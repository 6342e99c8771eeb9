#pragma once

#include <memory>
#include <string>

namespace tarn {
class Application;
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

} // namespace mainscene_detail
