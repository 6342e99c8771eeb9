#include "screens/TidesApp.h"

#include "board/Board.h"
#include "core/Config.h"
#include "core/Log.h"
#include "core/Value.h"
#include "platform/Platform.h"
#include "scene/ResourceCache.h"
#include "scene/UiDefaults.h"
#include "screens/BuildSwitches.h"
#include "screens/LoadScene.h"
#include "screens/SaveNotice.h"
#include "screens/SplashScene.h"
#include "services/AnalyticsClient.h"
#include "services/LifeManager.h"
#include "services/PurchaseManager.h"
#include "services/User.h"
#include "services/UserManager.h"

#include <memory>

namespace {

constexpr const char* kPortalsFolder = "data_variants/portals";
constexpr const char* kAnalyticsAppId = "0a1b2c3d4e5f60718293a4b5";
constexpr const char* kAnalyticsSecret = "9f8e7d6c5b4a39281706f5e4d3c2b1a0";

struct StartingResource {
    const char* configKey;
    const char* resource;
};

constexpr StartingResource kStartingResources[] = {
    {"initialGold", "gold"},     {"initialUndo", "undo"},   {"initialHammer", "hammer"},
    {"initialFreeze", "freeze"}, {"initialLives", "lives"},
};

bool startsWith(const std::string& text, const char* prefix) {
    return text.rfind(prefix, 0) == 0;
}

} // namespace

TidesApp::TidesApp() {
    std::vector<std::string>& searchPaths = tarn::ResourceCache::instance().searchPaths;
    if (portalsVersion) {
        tarn::log("PORTALS VERSION");
    }
    const std::string deviceId = getDeviceId();
    if (skipsSplash(deviceId)) {
        showSplash = false;
    }
    for (const std::string& folder : variantFoldersFor(deviceId, portalsVersion)) {
        searchPaths.push_back(folder);
    }
}

TidesApp::~TidesApp() = default;

std::string TidesApp::windowTitle() {
    return kWindowTitle;
}

glm::vec2 TidesApp::designSize() {
    return designSizeFor(getDeviceId());
}

std::string TidesApp::dataFolderName() {
    std::string name = tarn::Platform::instance().getDataFolderName();
    return name.empty() ? std::string(kDataFolderName) : name;
}

glm::vec2 TidesApp::designSizeFor(const std::string& deviceId) {
    if (startsWith(deviceId, "iPhone5")) {
        return {640.0f, 1136.0f};
    }
    if (startsWith(deviceId, "iPhone") || startsWith(deviceId, "html_mobile")) {
        return {640.0f, 960.0f};
    }
    if (startsWith(deviceId, "iPad") || startsWith(deviceId, "html_ipad")) {
        return {768.0f, 1024.0f};
    }
    return {1920.0f, 1080.0f};
}

bool TidesApp::skipsSplash(const std::string& deviceId) {
    return startsWith(deviceId, "iPhone") || startsWith(deviceId, "iPad");
}

std::vector<std::string> TidesApp::variantFoldersFor(const std::string& deviceId, bool portals) {
    std::vector<std::string> folders;
    if (portals) {
        folders.push_back(kPortalsFolder);
    }
    // Only the first matching device row counts.
    if (skipsSplash(deviceId)) {
        folders.push_back("data_variants/ios");
    } else if (startsWith(deviceId, "html_demo")) {
        folders.insert(folders.end(), {"data_variants/emscripten_demo", "data_variants/emscripten"});
    } else if (startsWith(deviceId, "html_mobile") || startsWith(deviceId, "html_ipad")) {
        folders.insert(folders.end(), {"data_variants/emscripten_mobile", "data_variants/emscripten_demo",
                                       "data_variants/emscripten"});
    } else if (startsWith(deviceId, "html")) {
        folders.push_back("data_variants/emscripten");
    } else if (startsWith(deviceId, "tvos")) {
        folders.insert(folders.end(), {"data_variants/tvos", "data_variants/iaps", kPortalsFolder});
    } else if (startsWith(deviceId, "mac")) {
        folders.insert(folders.end(), {"data_variants/iaps", kPortalsFolder});
    }
    return folders;
}

void TidesApp::setup() {
    tarn::UiDefaults::instance().setFont(tarn::ResourceCache::instance().getFont(kUiFont, kUiFontSize));
    if (analyticsEnabled) {
        tarn::AnalyticsClient* analytics = tarn::AnalyticsClient::instance();
        analytics->setAppId(kAnalyticsAppId);
        analytics->setSecret(kAnalyticsSecret);
        analytics->start();
    }
    updateProjection();
    tarn::UserManager* players = tarn::UserManager::instance();
    // Games saved before the undo history had a bound may carry thousands of moves, in every later
    // write of the profile. Nobody asks for a save for the cut: it reaches the file with the saves
    // that the choice of the player asks for at every start (skipped while the file holds the same
    // document), so once; the next start has nothing to cut.
    for (tarn::User* user : players->getUsers()) {
        Board::trimSavedGame(user->data.get("save"));
    }
    if (showSplash) {
        setScene(std::make_shared<SplashScene>(this));
    } else {
        setScene(std::make_shared<LoadScene>(this));
    }
    players->setUserAddedCallback(&TidesApp::giveStartingResources);
    saveNotice = std::make_unique<SaveNotice>(players);
    // Said once, on the first screen: the log alone would leave the player none the wiser. A data
    // folder that cannot hold files cannot be locked either; that nothing will be saved is the news.
    tarn::Platform& platform = tarn::Platform::instance();
    const std::string folderTrouble = platform.dataFolderTrouble(dataFolderName());
    if (!folderTrouble.empty()) {
        tarn::log("Error: Nothing can be saved: %s", folderTrouble.c_str());
        saveNotice->showAtStart(folderTrouble);
    } else if (!platform.unguardedReason().empty()) {
        saveNotice->tell(SaveNotice::kUnguardedWords);
    }
    if (!multipleUsers && players->getSelectedUser() == nullptr) {
        players->addUser(kSingleUserName);
    }
    // A new player's callback makes the lives service in every build; a player known from an earlier
    // run finds it too, with its "@lm." sources published, as after the first start.
    if (livesEnabled || players->getSelectedUser() != nullptr) {
        tarn::LifeManager::instance();
    }
    if (!portalsVersion) {
        tarn::PurchaseManager::instance()->loadProducts();
    }
}

void TidesApp::tell(const std::string& words) {
    if (saveNotice) {
        saveNotice->tell(words);
    }
}

void TidesApp::giveStartingResources(tarn::User* user) {
    if (user->getValue(kInitialResourcesGiven).notNil()) {
        return;
    }
    for (const StartingResource& row : kStartingResources) {
        const long long amount = tarn::Config::instance().integer(row.configKey);
        user->getResourceCounter(row.resource).addAmount(amount);
    }
    user->setValue(tarn::Value(true), kInitialResourcesGiven);
    tarn::UserManager::instance()->save();
    // The lives service reads the new player's lives; it exists from here on in every build.
    tarn::LifeManager::instance();
}
