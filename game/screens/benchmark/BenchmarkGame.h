#pragma once

#include "screens/benchmark/RecordingRender.h"

#include "core/Application.h"
#include "core/Keys.h"
#include "core/benchmark/WindowBenchmark.h"
#include "oslayer/win32.h"
#include "platform/Platform.h"
#include "platform/RunLoop.h"
#include "platform/WindowWin.h"
#include "scene/ResourceCache.h"
#include "scene/Scene.h"
#include "screens/BuildSwitches.h"
#include "screens/MainScene.h"
#include "screens/TidesApp.h"
#include "services/Achievements.h"
#include "services/UserManager.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cxxabi.h>
#include <memory>
#include <string>
#include <typeinfo>

namespace screens_benchmark {

constexpr const char* kAchievementGroupPrefix = "grp.TallyTownReduvadoz.";

constexpr float kGameFrame = 1.0f / 60.0f;

// The game's application with its frames, as the run loop drives it: headless on the recording back
// end, or in a window of its own.
class Game {
public:
    explicit Game(bool device, bool fullscreen = false) {
        assignBuildSwitches();
        if (!portalsVersion) {
            tarn::Achievements::setGroupPrefix(kAchievementGroupPrefix);
            tarn::Platform::instance().startServices();
        }
        launched = std::chrono::steady_clock::now();
        // Never deleted, as in the game: the services point at it to the end of the process.
        application = new TidesApp();
        tarn::setApplication(application);
        if (device) {
            application->setFullscreen(fullscreen);
        }
        application->beforeRun();
        if (device) {
            window = new tarn::WindowWin(application->defaultWindowSize(), fullscreen);
            tarn::Platform::instance().setWindow(window);
            loop = std::make_unique<tarn::FrameLoop>(*window, *application);
        } else {
            headless = new RecordingRender();
            tarn::ResourceCache::instance().setRenderer(headless);
            tarn::BaseRender::setCurrent(headless);
        }
        application->setup();
        previous = std::chrono::steady_clock::now();
    }

    // One frame with the real time elapsed since the previous one.
    void frame() {
        frame(static_cast<float>(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - previous).count()));
    }

    void frame(float dt) {
        previous = std::chrono::steady_clock::now();
        if (window) {
            tarn_benchmark::drainMessages();
            window->stepFrame(dt);
        } else {
            headless->beginFrame();
            application->update(dt);
            headless->endFrame();
        }
    }

    // A pass of the run loop in the window: the messages, the frame when one is wanted (else a sleep
    // of at most longestWaitMs), then the wait for the display's next refresh.
    void pacedFrame(DWORD longestWaitMs = 100) {
        loop->pass(longestWaitMs);
        previous = std::chrono::steady_clock::now();
    }

    // Passes of the run loop for that long.
    void pacedFor(double seconds) {
        const std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
        for (double passed = 0.0; passed < seconds;
             passed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count()) {
            pacedFrame(static_cast<DWORD>(std::ceil((seconds - passed) * 1000.0)));
        }
    }

    std::string screenName() const {
        std::shared_ptr<tarn::Scene> scene = application->getScene();
        if (!scene) {
            return "";
        }
        const tarn::Scene& current = *scene;
        int status = 0;
        char* plain = abi::__cxa_demangle(typeid(current).name(), nullptr, nullptr, &status);
        std::string name = status == 0 && plain ? plain : typeid(current).name();
        std::free(plain);
        return name;
    }

    // The main menu is current and, when it asks for a name, its name entry holds the keyboard.
    bool menuInteractive() const {
        auto* menu = dynamic_cast<MainScene*>(application->getScene().get());
        if (!menu) {
            return false;
        }
        return tarn::UserManager::instance()->getSelectedUser() != nullptr ||
               menu->getTextInputNode() != nullptr;
    }

    void click(const glm::vec2& design) {
        const glm::vec2 scale = application->getInputScale();
        const glm::vec2 offset = application->getInputOffset();
        const glm::vec2 at{design.x / scale.x + offset.x, design.y / scale.y + offset.y};
        application->mouseMove(at, tarn::BUTTON_LEFT);
        application->mouseDown(at, tarn::BUTTON_LEFT);
        frame(kGameFrame);
        application->mouseUp(at, tarn::BUTTON_LEFT);
        frame(kGameFrame);
    }

    void quit() {
        application->requestExit();
        frame(kGameFrame);
        application->onExit();
        tarn::UserManager::saveAtExit();
    }

    TidesApp* application = nullptr;
    RecordingRender* headless = nullptr;
    tarn::WindowWin* window = nullptr;
    std::unique_ptr<tarn::FrameLoop> loop;
    std::chrono::steady_clock::time_point launched;
    std::chrono::steady_clock::time_point previous;
};

} // namespace screens_benchmark
