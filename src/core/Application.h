#pragma once

#include "core/EventSource.h"
#include "core/Keys.h"
#include "core/Rect.h"

#include <glm/vec2.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tarn {

class Scene;

// The application frame: one per process. It owns the current scene, maps window coordinates to the
// scene's design coordinates through a letterboxed viewport, passes input on to the scene and runs
// one frame per pass of the run loop. A game derives from it and supplies the design size, its
// data-folder name, the window title and its set-up.
class Application : public EventSource {
public:
    Application();
    ~Application() override;

    // Input from the window, handed to the current scene. In developer mode F5 reloads the scene
    // from its file instead.
    bool keyDown(int key) override;
    void keyUp(int key) override;
    void textInput(const std::string& utf8) override;
    void mouseDown(const glm::vec2& position, eButtonName button) override;
    void mouseUp(const glm::vec2& position, eButtonName button) override;
    void mouseMove(const glm::vec2& position, eButtonName button) override;
    void mouseDrag(const glm::vec2& position, eButtonName button) override;
    void scroll(const glm::vec2& delta) override;
    void swipe(int direction) override;

    // The design (content) resolution in design units.
    virtual glm::vec2 designSize() = 0;
    // The client size of the window in windowed mode: 80% of the desktop, in the design's aspect.
    virtual glm::vec2 defaultWindowSize();
    virtual std::string dataFolderName();
    virtual std::string windowTitle();
    // The game's start-up; called once after the window and the renderer exist.
    virtual void setup() = 0;
    // One frame, dt in seconds.
    virtual void update(float dt);
    virtual bool isExitRequested();
    // Marks the run loop to end after this frame and runs the exit hook at once.
    virtual void requestExit();
    virtual void onActivate();
    virtual void onDeactivate();
    virtual void onExit();
    virtual void calculateViewport();

    std::shared_ptr<Scene> getScene() const { return scene; }
    // Replaces the current scene: the old one leaves the stage, the new one is set up and enters it.
    void setScene(std::shared_ptr<Scene> newScene);
    void updateProjection();
    glm::vec2 toContentPosition(const glm::vec2& position) const;
    void invalidateViewport() { viewportValid = false; }
    // The desktop size when fullscreen, otherwise the default window size.
    glm::vec2 getWindowSize();

    // Called once by the run loop before the window exists: reads the texture formats, makes the user
    // manager (which reads the profile file) and binds the player's "@settings." values to the
    // window's mode and the audio engine, so that they decide the window's first mode.
    void beforeRun();
    // Registers the script functions every scene file may call ("exitApp", "setState", ...); they act
    // on this application from now on. Called by the constructor.
    void registerFunctions();
    // Switches fullscreen on or off; the player's "@settings.fullscreen" and the platform's flag
    // follow. Only a change acts, so the window and the setting can call back here.
    void setFullscreen(bool flag);
    // The device identifier from "device.txt" (working directory, then the data folder), or "-";
    // read once.
    std::string getDeviceId();
    // Developer mode: "devmode.txt" in the data folder starts with '1'; read once.
    bool isDevMode();

    bool isFullscreen() const { return fullscreen; }
    bool isActive() const { return active; }
    bool isPointerPressed() const { return pointerPressed; }
    const glm::vec2& getLastPointerPosition() const { return lastPointerPosition; }
    const Rect& getViewport() const { return viewport; }
    const glm::vec2& getInputOffset() const { return inputOffset; }
    const glm::vec2& getInputScale() const { return inputScale; }

private:
    bool exitRequested = false;
    std::shared_ptr<Scene> scene;
    bool pointerPressed = false;
    glm::vec2 lastPointerPosition{0.0f, 0.0f};
    std::string deviceId;
    bool fullscreen = true;
    bool viewportValid = false;
    Rect viewport;
    glm::vec2 inputOffset{0.0f, 0.0f};
    glm::vec2 inputScale{0.0f, 0.0f};
    bool active = true;
    bool devMode = false;
    bool devModeChecked = false;
    // The settings listeners of beforeRun, removed with the application.
    std::vector<std::uint64_t> settingsRegistrations;
};

// The running application; null until the run loop installs one. Making one current hands the layers
// below the platform its data-folder name and the platform's names (HostInfo).
Application* getApplication();
void setApplication(Application* application);

// What a scene asks of an application. The frame's body (src/platform) links above the scene layer, so
// nothing below it calls an application (nor reads its type information, as the sanitizers' check of
// a call does): the body answers these two instead, from the construction of its first application on.
glm::vec2 designSizeOf(Application& application);
// The current application's scene; null without either.
std::shared_ptr<Scene> currentScene();
// Installs the body's answers to the two above.
void answerSceneQueries(glm::vec2 (*designSize)(Application&), std::shared_ptr<Scene> (*current)());

} // namespace tarn
