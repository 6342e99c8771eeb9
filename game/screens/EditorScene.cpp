#include "screens/EditorScene.h"

EditorScene::EditorScene(tarn::Application* application, Level*) : tarn::Scene(application) {}
