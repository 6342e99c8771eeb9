#include "screens/PrestartScene.h"

PrestartScene::PrestartScene(tarn::Application* application) : tarn::Scene(application) {}
