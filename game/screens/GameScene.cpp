#include "screens/GameScene.h"

GameScene::GameScene(tarn::Application* application, Level*, const tarn::Value*) : tarn::Scene(application) {}
