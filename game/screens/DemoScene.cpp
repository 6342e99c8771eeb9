#include "screens/DemoScene.h"

#include "audio/AudioEngine.h"
#include "audio/AudioSample.h"
#include "audio/MusicPlayer.h"
#include "core/Application.h"
#include "core/Event.h"
#include "core/EventManager.h"
#include "core/Keys.h"
#include "core/ResourceCache.h"
#include "core/DataSource.h"
#include "core/Scheduler.h"
#include "core/Timer.h"
#include "scene/Button.h"
#include "scene/Sprite.h"
#include "screens/PlayScene.h"

#include <cmath>

DemoScene::DemoScene(tarn::Application* application) : tarn::Scene(application) {
    // The images name atlas sprites, which the cache only knows once the atlas is loaded.
    tarn::ResourceCache::instance().loadAtlas(kAtlasName);
    load(kScenePath);
    panelSound = tarn::ResourceCache::instance().getSample(kPanelSound);

    openTimer = std::make_unique<tarn::Timer>(kOpenDelay, [this] {
        // A player who has toggled the panel already decides for himself.
        if (!toggled) {
            switchPanel(kOpenState);
        }
    });

    // The button and the scene post their clicks and keys; a node removes the registrations under it
    // when it is destroyed, and the button goes with the scene, so the callbacks never outlive it.
    tarn::EventManager& events = tarn::EventManager::instance();
    if (std::shared_ptr<tarn::Node> button = findNode(kPanelButton)) {
        events.addCallback(button.get(), typeid(tarn::Button::ClickEvent), [this](tarn::Event*) { toggle(); });
    }
    if (std::shared_ptr<tarn::Node> button = findNode(kPlayButton)) {
        events.addCallback(button.get(), typeid(tarn::Button::ClickEvent), [application](tarn::Event*) {
            // Replacing the scene ends this one: nothing of it may be touched afterwards.
            application->setScene(std::make_shared<PlayScene>(application));
        });
    }
    events.addCallback(this, typeid(tarn::KeyDownEvent), [this](tarn::Event* event) {
        const int key = static_cast<tarn::KeyDownEvent*>(event)->key;
        if (key == tarn::KEY_SPACE) {
            toggle();
        }
    });
}

DemoScene::~DemoScene() = default;

void DemoScene::onEnterStage() {
    tarn::MusicPlayer::instance().play(kMusicKey, true);
    openTimer->start();
    secondsOnScreen = 0.0;
    tarn::getDataSource(kClockSource)->setValue(tarn::Value(0));
    tarn::Scheduler::instance().add(this);
}

void DemoScene::onExitStage() {
    tarn::Scheduler::instance().remove(this);
}

void DemoScene::onUpdate(float dt) {
    const double before = std::floor(secondsOnScreen);
    secondsOnScreen += dt;
    const double now = std::floor(secondsOnScreen);
    // Bound texts rebuild their geometry on every change, so the clock only changes once a second.
    if (now != before) {
        tarn::getDataSource(kClockSource)->setValue(tarn::Value(static_cast<int>(now)));
    }
}

void DemoScene::toggle() {
    toggled = true;
    switchPanel(getCurrentState() == kOpenState ? kClosedState : kOpenState);
    if (auto piece = std::dynamic_pointer_cast<tarn::Sprite>(findNode("piece"))) {
        piece->play("grow");
    }
}

void DemoScene::switchPanel(const char* state) {
    setState(state, kSwitchTime);
    tarn::AudioEngine::instance().playSample(panelSound.get());
}
