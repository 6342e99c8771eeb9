#include "screens/MainScene.h"

MainScene::MainScene(tarn::Application* application) : tarn::Scene(application) {}
