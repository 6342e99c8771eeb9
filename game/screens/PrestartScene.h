#pragma once

#include "scene/Scene.h"

// The pre-start screen: it shares the connect screen's layout, whose "play" then leads on to the loading
// screen.
class PrestartScene : public tarn::Scene {
public:
    static constexpr const char* kScenePath = "data/scenes/connect.sg.xml";

    // Reads the layout.
    explicit PrestartScene(tarn::Application* application);

    // Registers "play" the first time a screen of this class enters the stage; later screens leave the
    // registration as it stands, whoever has taken the name meanwhile.
    void onEnterStage() override;
};
