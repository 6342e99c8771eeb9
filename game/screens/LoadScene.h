#pragma once

#include "scene/Scene.h"

// The loading screen: preloads on a worker thread, then resumes a saved game or shows the main menu.
class LoadScene : public tarn::Scene {
public:
    explicit LoadScene(tarn::Application* application);
};
