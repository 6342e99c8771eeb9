#pragma once

#include "scene/Scene.h"

// The splash screen: its layout leads on to the loading screen through "startPreload".
class SplashScene : public tarn::Scene {
public:
    explicit SplashScene(tarn::Application* application);
};
