#include "screens/LoadScene.h"

LoadScene::LoadScene(tarn::Application* application) : tarn::Scene(application) {}
