#include "scene/Scene.h"

namespace tarn {

Scene::Scene(Application* application) : application(application) {}

bool Scene::keyDown(int key) {
    return EventSource::keyDown(key);
}

void Scene::keyUp(int key) {
    EventSource::keyUp(key);
}

void Scene::textInput(const std::string& utf8) {
    EventSource::textInput(utf8);
}

void Scene::swipe(int) {}

void Scene::pointerDown(const glm::vec2&) {}

void Scene::pointerUp(const glm::vec2&) {}

void Scene::pointerMove(const glm::vec2&) {}

void Scene::onPause() {}

void Scene::onQuit() {}

} // namespace tarn
