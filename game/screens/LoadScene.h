#pragma once

#include "core/Value.h"
#include "scene/Scene.h"

#include <cstdint>
#include <memory>
#include <string>
#include <thread>

class Level;
namespace tarn {
class User;
}

// The loading screen: decodes the images and atlases of "data/preload.plist" on a worker thread,
// uploads them on the main thread as they arrive ("progress" tells how far it got), then resumes the
// selected player's saved game or shows the main menu.
//
// The worker owns everything it reads: its own copy of the list and a share of the hand-over queue,
// so a screen that goes early leaves it nothing dangling. The screen stops it and joins it when it
// is destroyed, so no thread object is ever destroyed while it runs.
class LoadScene : public tarn::Scene {
public:
    static constexpr const char* kScenePath = "data/scenes/logo.sg.xml";
    static constexpr const char* kPreloadPath = "data/preload.plist";
    static constexpr const char* kProgressSource = "progress";
    // An entry with this prefix names an atlas under "data/atlases/".
    static constexpr const char* kAtlasPrefix = "atlas:";

    explicit LoadScene(tarn::Application* application);
    ~LoadScene() override;

    // Empties the frame cache (preloading fills it anew) and reads the layout.
    void onSetup() override;
    // Reads the list and starts the worker.
    void onEnterStage() override;
    void onExitStage() override;
    // Uploads what the worker handed over; once all is in and the players are read, moves on.
    void onUpdate(float dt) override;

    // What a saved game resumes: a level, a free-play side, or nothing (the main menu).
    struct Resumption {
        Level* level = nullptr;
        unsigned side = 0;
        // Why a saved game that stays in the profile is not resumed, in the player's words; empty when
        // it resumes, when there is none, and when it was dropped.
        std::string kept;
        bool resumes() const { return level != nullptr || side != 0; }
    };
    static Resumption findResumption(const tarn::Value& save);
    // The player value holding the words last told of a kept saved game: the player is told once, not
    // at every start, and again only when the words change.
    static constexpr const char* kKeptGameTold = "keptGameTold";
    // Tells the player once why their kept saved game is not resumed (nothing when `kept` is empty) on
    // the application's notice line, and forgets what was told once nothing is kept any more.
    static void tellKeptGame(tarn::Application* application, tarn::User& user, const std::string& kept);
    static bool isEndlessSide(long long side);

    // The script functions "buyPowerup" and "startPurchase", registered when preloading ends.
    static void registerFunctions();
    static void buyPowerup(const std::string& name);
    static void startPurchase(const std::string& productId);

    uint32_t getItemCount() const { return itemCount; }
    uint32_t getDoneCount() const { return doneCount; }

    // How far the worker got: the entries it handed over, whether it waits for the uploads to make
    // room (it decodes only so far ahead of them), and whether it went through the whole list.
    struct WorkerProgress {
        uint32_t handedOver = 0;
        bool waitingForRoom = false;
        bool done = false;
    };
    WorkerProgress getWorkerProgress() const;

private:
    struct HandOver;

    // Preloading is over: the next screen replaces this one.
    void finish();

    std::thread worker;
    std::shared_ptr<HandOver> handOver;
    tarn::Value preloadList;
    uint32_t itemCount = 0;
    uint32_t doneCount = 0;
    bool finished = false;
};
