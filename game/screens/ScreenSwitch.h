#pragma once

#include <memory>

namespace tarn {
class Application;
class Scene;
} // namespace tarn

// Makes the next screen current. A screen often replaces itself from inside one of its own handlers
// (a button's script, a key, its update), and the application lets go of a replaced scene at once,
// while that handler and the input or event walk that called it still run on its nodes; so the
// replaced screen is kept until the scheduler's pass of the next frame; the documents nobody asked for
// since it was set up are then forgotten by the resource cache, and the heap pages it leaves free go
// back to the system. Nothing happens without an application or a next screen.
void switchScreen(tarn::Application* application, std::shared_ptr<tarn::Scene> next);
