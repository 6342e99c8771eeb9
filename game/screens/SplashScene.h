#pragma once

#include "scene/Scene.h"

// The splash screen: its layout calls "startPreload", which leads on to the loading screen.
class SplashScene : public tarn::Scene {
public:
    static constexpr const char* kScenePath = "data/scenes/splash.sg.xml";

    // Reads the layout.
    explicit SplashScene(tarn::Application* application);

    // Registers "startPreload" the first time a screen of this class enters the stage; later screens leave
    // the registration as it stands, whoever has taken the name meanwhile.
    void onEnterStage() override;
};
