#pragma once

#include "scene/Scene.h"

class Level;
namespace tarn {
class Value;
}

// The game screen: a board of a level or of the endless mode, its HUD, shops and pop-ups.
class GameScene : public tarn::Scene {
public:
    GameScene(tarn::Application* application, Level* level, const tarn::Value* savedGame);
};
