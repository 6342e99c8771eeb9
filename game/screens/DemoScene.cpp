#include "screens/DemoScene.h"

#include "audio/AudioEngine.h"
#include "audio/AudioSample.h"
#include "audio/MusicPlayer.h"
#include "core/Event.h"
#include "core/EventManager.h"
#include "core/Keys.h"
#include "core/ResourceCache.h"
#include "core/Timer.h"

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

    // The scene posts the presses and keys that reach it; the node removes these registrations when
    // it is destroyed, so the callbacks never outlive it.
    tarn::EventManager& events = tarn::EventManager::instance();
    events.addCallback(this, typeid(tarn::MouseDownEvent), [this](tarn::Event*) { toggle(); });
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
}

void DemoScene::toggle() {
    toggled = true;
    switchPanel(getCurrentState() == kOpenState ? kClosedState : kOpenState);
}

void DemoScene::switchPanel(const char* state) {
    setState(state, kSwitchTime);
    tarn::AudioEngine::instance().playSample(panelSound.get());
}
