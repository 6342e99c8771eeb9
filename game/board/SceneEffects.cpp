/*
 * Plays effect files on the current scene and, ahead of play, builds effects and walks their node
 * trees to create each node's action once.
 */
#include "board/SceneEffects.h"

#include "actions/Action.h"
#include "actions/ActionRegistry.h"
#include "core/Application.h"
#include "scene/Effect.h"
#include "scene/Scene.h"
#include "scene/SceneFile.h"

#include <memory>
#include <set>

namespace {

// The actions of the subtree's files, which the nodes start only on the stage.
void prepareActions(const tarn::Node& node) {
    if (!node.getActionFile().empty()) {
        if (tinyxml2::XMLElement* root = tarn::SceneFile::root(node.getActionFile())) {
            // The action is built only for the loading this causes, so it is deleted at once
            // without being run.
            delete tarn::ActionRegistry::instance()->create(root);
        }
    }
    for (const std::shared_ptr<tarn::Node>& child : node.getChildren()) {
        prepareActions(*child);
    }
}

} // namespace

void playSceneEffect(const std::string& path, const glm::vec2& point) {
    if (std::shared_ptr<tarn::Scene> scene = tarn::currentScene()) {
        scene->playEffect(path, point);
    }
}

void prepareSceneEffects(std::initializer_list<const char*> paths) {
    static std::set<std::string> prepared;
    for (const char* path : paths) {
        // A path is recorded before its effect loads, so a repeat, in this list or a later call,
        // is skipped however that load went.
        if (prepared.insert(path).second) {
            auto effect = std::make_shared<tarn::Effect>();
            effect->loadFromFile(path);
            prepareActions(*effect);
        }
    }
}

void playSceneEffectAtCenter(const std::string& path) {
    if (std::shared_ptr<tarn::Scene> scene = tarn::currentScene()) {
        scene->playEffect(path);
    }
}
