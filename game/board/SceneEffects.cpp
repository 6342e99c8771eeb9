#include "board/SceneEffects.h"

#include "core/Application.h"
#include "scene/Effect.h"
#include "scene/Scene.h"

namespace {

std::shared_ptr<tarn::Scene> currentScene() {
    tarn::Application* application = tarn::getApplication();
    return application ? application->getScene() : nullptr;
}

} // namespace

void playSceneEffect(const std::string& path, const glm::vec2& point) {
    if (std::shared_ptr<tarn::Scene> scene = currentScene()) {
        scene->playEffect(path, point);
    }
}

void playSceneEffectAtCenter(const std::string& path) {
    if (std::shared_ptr<tarn::Scene> scene = currentScene()) {
        scene->playEffect(path);
    }
}
