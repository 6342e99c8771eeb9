#pragma once

#include "scene/Scene.h"

// The main menu: episodes and levels, players, achievements and lives.
class MainScene : public tarn::Scene {
public:
    explicit MainScene(tarn::Application* application);
};
