#pragma once

#include "core/Application.h"
#include "core/DataSource.h"
#include "core/Value.h"
#include "services/UserManager.h"

#include <glm/vec2.hpp>

#include <cstdio>
#include <string>
#include <vector>

namespace tarn_test {

// An application of design size 1920 x 1080 that writes down every input call it receives, with the
// points in window pixels.
class RecordingApplication : public tarn::Application {
public:
    glm::vec2 designSize() override { return {1920.0f, 1080.0f}; }
    std::string windowTitle() override { return "Tally Town Vadudevir test"; }
    void setup() override { ++setups; }

    // A test to which the window's size is nothing runs in a small window: less of the software
    // renderer's memory to fill. Otherwise the engine's size (a share of the desktop).
    bool smallWindow = false;
    glm::vec2 defaultWindowSize() override {
        return smallWindow ? glm::vec2(320.0f, 180.0f) : Application::defaultWindowSize();
    }

    // Before the run loop: windowed from the start, in a small window. The application is the current
    // one first, so that the players' folder is its own when the setting is written.
    void startSmallAndWindowed() {
        smallWindow = true;
        tarn::setApplication(this);
        setFullscreen(false);
    }

    // After adding a player at set-up: the new player's setting would take the game to the full screen.
    static void keepWindowedForTheNewPlayer() {
        tarn::UserManager::instance()->getDataSource("@settings.fullscreen")->setValue(tarn::Value(false));
    }

    bool keyDown(int key) override {
        calls.push_back("keyDown " + std::to_string(key));
        return Application::keyDown(key);
    }
    void keyUp(int key) override {
        calls.push_back("keyUp " + std::to_string(key));
        Application::keyUp(key);
    }
    void textInput(const std::string& utf8) override {
        calls.push_back("text " + utf8);
        Application::textInput(utf8);
    }
    void mouseDown(const glm::vec2& p, tarn::eButtonName button) override {
        calls.push_back("down " + point(p) + " " + std::to_string(button));
        lastDesignPoint = toContentPosition(p);
        Application::mouseDown(p, button);
    }
    void mouseUp(const glm::vec2& p, tarn::eButtonName button) override {
        calls.push_back("up " + point(p) + " " + std::to_string(button));
        Application::mouseUp(p, button);
    }
    void mouseMove(const glm::vec2& p, tarn::eButtonName button) override {
        calls.push_back("move " + point(p) + " " + std::to_string(button));
        Application::mouseMove(p, button);
    }
    // The notches to two decimals.
    void scroll(const glm::vec2& delta) override {
        char text[64];
        std::snprintf(text, sizeof text, "scroll %.2f,%.2f", delta.x, delta.y);
        calls.push_back(text);
        Application::scroll(delta);
    }
    void requestExit() override {
        calls.push_back("requestExit");
        Application::requestExit();
    }
    void onExit() override {
        ++exits;
        Application::onExit();
    }
    void onActivate() override {
        calls.push_back("activate");
        Application::onActivate();
    }
    void onDeactivate() override {
        calls.push_back("deactivate");
        Application::onDeactivate();
    }

    static std::string point(const glm::vec2& p) {
        return std::to_string(static_cast<int>(p.x)) + "," + std::to_string(static_cast<int>(p.y));
    }

    std::vector<std::string> calls;
    // Where the last press landed in design coordinates.
    glm::vec2 lastDesignPoint{-1.0f, -1.0f};
    int setups = 0;
    int exits = 0;
};

} // namespace tarn_test
