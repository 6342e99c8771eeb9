#pragma once

#include "core/Application.h"

#include <glm/vec2.hpp>

#include <memory>
#include <string>
#include <vector>

class SaveNotice;
namespace tarn {
class User;
}

// The game's application: the design size, the data folders of the build's variant, the window's
// title and the start-up (UI font, analytics, players, lives, store, first screen, the notice that
// progress cannot be saved).
class TidesApp : public virtual tarn::Application {
public:
    static constexpr const char* kDataFolderName = "TallyTown";
    static constexpr const char* kWindowTitle = "Tally Town Vadudevir";
    static constexpr const char* kUiFont = "clearsans_medium.ttf";
    static constexpr float kUiFontSize = 38.0f;
    // The one profile of a build without multiple players.
    static constexpr const char* kSingleUserName = "user";
    // The player value that marks the starting resources as given.
    static constexpr const char* kInitialResourcesGiven = "initialResourcesGiven";

    // Appends the data-variant folders of the build and the device to the resource cache's search
    // folders; phones and tablets start without the splash screen.
    TidesApp();
    ~TidesApp() override;

    std::string windowTitle() override;
    glm::vec2 designSize() override;
    std::string dataFolderName() override;
    void setup() override;

    // The design size for a device identifier (prefix tests, case-sensitive).
    static glm::vec2 designSizeFor(const std::string& deviceId);
    // The data-variant folders for a device identifier, in search order, with the portals folder first
    // when the build is the portals one.
    static std::vector<std::string> variantFoldersFor(const std::string& deviceId, bool portals);
    // Phones and tablets begin with the loading screen.
    static bool skipsSplash(const std::string& deviceId);
    // The new-player callback: the configured starting resources, once per player.
    static void giveStartingResources(tarn::User* user);

    // The notice line of every screen; null before setup.
    const SaveNotice* getSaveNotice() const { return saveNotice.get(); }
    // Shows the words on the notice line over whatever screen is up, once, in turn with the other
    // lines; nothing before setup.
    void tell(const std::string& words);

private:
    // Tells the player, on any screen, when progress cannot be saved; made by setup.
    std::unique_ptr<SaveNotice> saveNotice;
};
