#pragma once

#include "scene/Scene.h"

// The pre-start screen: its layout leads on to the loading screen through "play".
class PrestartScene : public tarn::Scene {
public:
    explicit PrestartScene(tarn::Application* application);
};
