/*
 * Builds the connect screen by handing the application to the base scene.
 */
#include "screens/ConnectScene.h"

ConnectScene::ConnectScene(tarn::Application* application) : tarn::Scene(application) {}
