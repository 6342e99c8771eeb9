#pragma once

#include "scene/Scene.h"

// The connect screen: its layout leads on to the main menu through "play".
class ConnectScene : public tarn::Scene {
public:
    explicit ConnectScene(tarn::Application* application);
};
