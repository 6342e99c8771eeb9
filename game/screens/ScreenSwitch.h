#pragma once

#include <memory>

namespace tarn {
class Application;
class Scene;
} // namespace tarn

// Makes the next screen the application's scene while the screen being left stays alive to the end
// of the frame: the switch is often asked for from inside the old screen's own update or from a
// script its button runs, which go on touching the old screen after the call. The old screen is let
// go at the next frame's scheduler pass.
void replaceScreen(tarn::Application* application, std::shared_ptr<tarn::Scene> next);
