#include "screens/SplashScene.h"

SplashScene::SplashScene(tarn::Application* application) : tarn::Scene(application) {}
