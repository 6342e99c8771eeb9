#pragma once

#include "scene/Scene.h"

// The connect screen: its layout calls "play", which leads on to the main menu.
class ConnectScene : public tarn::Scene {
public:
    static constexpr const char* kScenePath = "data/scenes/connect.sg.xml";

    // Reads the layout.
    explicit ConnectScene(tarn::Application* application);

    // Registers "play" the first time a screen of this class enters the stage; later screens leave the
    // registration as it stands, whoever has taken the name meanwhile.
    void onEnterStage() override;
};
