#pragma once

// Temporary: the one screen of the temporary program entry, until the game's own screens arrive.

#include "scene/Scene.h"

#include <memory>

namespace tarn {
class Application;
class AudioSample;
class Timer;
} // namespace tarn

// A scene read from "data/scenes/demo.sg.xml" with the demo atlas: a stretched background picture,
// atlas sprites, a nine-patch panel that slides in with the state "open" and out with "closed", and
// a star that its action file keeps pulsing, a piece sprite that grows at every toggle, the game's
// title and a clock of the seconds spent on the screen (the registry's "demo_seconds", shown by a
// bound text). The "Panel" button or Space toggles the panel; it opens by itself a moment after the
// scene enters the stage unless the player toggled it first. The menu music loops while it shows, at
// the selected player's volume, which a slider and a check box on the screen set; a click sounds
// whenever the panel opens or closes. The "Play" button switches to the play screen.
class DemoScene : public tarn::Scene {
public:
    static constexpr const char* kScenePath = "data/scenes/demo.sg.xml";
    // Under "data/atlases/".
    static constexpr const char* kAtlasName = "demo.xml";
    static constexpr const char* kOpenState = "open";
    static constexpr const char* kClosedState = "closed";
    // The button that opens and closes the panel.
    static constexpr const char* kPanelButton = "Panel";
    // The button that switches to the play screen.
    static constexpr const char* kPlayButton = "Play";
    // Seconds after the stage entry before the panel opens by itself.
    static constexpr float kOpenDelay = 1.0f;
    // Seconds a switch between the states takes.
    static constexpr float kSwitchTime = 0.5f;
    // The music's key in the configuration's "music" dictionary.
    static constexpr const char* kMusicKey = "menu";
    static constexpr const char* kPanelSound = "data/sounds/click.wav";
    // The registry's source of the whole seconds spent on the screen.
    static constexpr const char* kClockSource = "demo_seconds";

    // Registers the atlas's sprites with the resource cache, then reads the scene file.
    explicit DemoScene(tarn::Application* application);
    ~DemoScene() override;

    // Starts the music, the clock and the count to the panel's opening.
    void onEnterStage() override;
    void onExitStage() override;
    // Advances the clock.
    void onUpdate(float dt) override;

    // Animates to "open", or to "closed" when open.
    void toggle();

private:
    // Switches the panel with its sound.
    void switchPanel(const char* state);

    std::unique_ptr<tarn::Timer> openTimer;
    std::shared_ptr<tarn::AudioSample> panelSound;
    bool toggled = false;
    double secondsOnScreen = 0.0;
};
