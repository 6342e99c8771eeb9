#include "screens/PlayScene.h"

#include "board/Board.h"
#include "core/Application.h"
#include "core/Event.h"
#include "core/EventManager.h"
#include "core/Keys.h"
#include "core/Log.h"
#include "core/ResourceCache.h"
#include "scene/Button.h"
#include "screens/DemoScene.h"

#include <typeinfo>

PlayScene::PlayScene(tarn::Application* application) : tarn::Scene(application) {
    tarn::ResourceCache& cache = tarn::ResourceCache::instance();
    cache.loadAtlas("theme_flat.xml");
    cache.loadAtlas("effects.xml");
    load(kScenePath);

    board = std::make_shared<Board>(kBoardSide);
    std::shared_ptr<tarn::Node> found = findNode(kBoardHolder);
    if (!found) {
        tarn::log("PlayScene: %s has no node \"%s\"; the board fills the screen", kScenePath, kBoardHolder);
    }
    tarn::Node& holder = found ? *found : *this;
    board->setSize(glm::vec2(holder.getSize()));
    holder.addChild(board);

    // The callbacks go with their sources, the button and this scene, so they never outlive it.
    tarn::EventManager& events = tarn::EventManager::instance();
    if (std::shared_ptr<tarn::Node> button = findNode(kDemoButton)) {
        events.addCallback(button.get(), typeid(tarn::Button::ClickEvent), [application](tarn::Event*) {
            // Replacing the scene ends this one: nothing of it may be touched afterwards.
            application->setScene(std::make_shared<DemoScene>(application));
        });
    }
    events.addCallback(this, typeid(tarn::KeyDownEvent), [this](tarn::Event* event) {
        switch (static_cast<tarn::KeyDownEvent*>(event)->key) {
        case tarn::KEY_LEFT: board->moveLeft(); break;
        case tarn::KEY_RIGHT: board->moveRight(); break;
        case tarn::KEY_UP: board->moveUp(); break;
        case tarn::KEY_DOWN: board->moveDown(); break;
        default: break;
        }
    });
}

PlayScene::~PlayScene() = default;

void PlayScene::onExitStage() {
    keepBestScore();
}

void PlayScene::onPause() { keepBestScore(); }

void PlayScene::onQuit() { keepBestScore(); }

void PlayScene::keepBestScore() {
    // The board raises "bestScore" while it plays; the profile learns of it here.
    board->reportScore();
}
