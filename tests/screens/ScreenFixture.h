#pragma once

#include "actions/ActionManager.h"
#include "core/Application.h"
#include "core/EventManager.h"
#include "core/Scheduler.h"
#include "render/BaseRender.h"
#include "render/RecordingRender.h"
#include "scene/ResourceCache.h"
#include "scene/Scene.h"
#include "services/ProfileFixture.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace tarn_test {

// An application of the design size that sets nothing up: the tests hand it their screens.
class ScreenTestApp : public tarn::Application {
public:
    glm::vec2 designSize() override { return {1920.0f, 1080.0f}; }
    void setup() override {}
};

// The folder of this screen's fixtures under tests/fixtures/screens/.
inline std::string screenFixture(const std::string& name) {
    const char* root = std::getenv("TARN_SOURCE_DIR");
    std::filesystem::path base = root ? root : std::filesystem::current_path().string();
    return (base / "tests/fixtures/screens" / name).string();
}

// A player folder of its own, a recording renderer that makes the textures, the test application as
// the current one and a clean resource cache.
class ScreenTest : public ProfileTest {
protected:
    void SetUp() override {
        ProfileTest::SetUp();
        start();
        searchPaths = cache.searchPaths;
        cache.clearFrames();
        cache.clearXmlCache();
        cache.setRenderer(&renderer);
        tarn::BaseRender::setCurrent(&renderer);
        previousApplication = tarn::getApplication();
        tarn::setApplication(&app);
    }
    void TearDown() override {
        app.setScene(std::make_shared<tarn::Scene>(&app));
        deliver();
        tarn::setApplication(previousApplication);
        tarn::BaseRender::setCurrent(nullptr);
        cache.setRenderer(nullptr);
        cache.clearFrames();
        cache.clearXmlCache();
        cache.searchPaths = searchPaths;
        ProfileTest::TearDown();
    }

    // One frame's moving passes: scheduled objects, actions, then events.
    void frame(float dt = 1.0f / 60.0f) {
        tarn::Scheduler::instance().update(dt);
        tarn::ActionManager::instance()->update(dt);
        tarn::EventManager::instance().dispatch();
    }

    // Frames until the condition holds (what loads on another thread has come); false when it did not
    // within a generous two minutes of real time.
    bool framesUntil(const std::function<bool()>& condition) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    template <typename SceneClass> SceneClass* current() {
        return dynamic_cast<SceneClass*>(app.getScene().get());
    }

    ScreenTestApp app;
    RecordingRender renderer;
    tarn::ResourceCache& cache = tarn::ResourceCache::instance();

private:
    std::vector<std::string> searchPaths;
    tarn::Application* previousApplication = nullptr;
};

} // namespace tarn_test
