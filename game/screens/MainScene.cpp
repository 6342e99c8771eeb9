#include "screens/MainScene.h"

#include "audio/MusicPlayer.h"
#include "board/Episode.h"
#include "board/Level.h"
#include "core/Application.h"
#include "core/Config.h"
#include "core/DataSource.h"
#include "core/Event.h"
#include "core/EventListener.h"
#include "core/Keys.h"
#include "core/Log.h"
#include "core/Scheduleable.h"
#include "core/Scheduler.h"
#include "core/Value.h"
#include "scene/Button.h"
#include "scene/DragBox.h"
#include "scene/ResourceCache.h"
#include "scene/Text.h"
#include "screens/BuildSwitches.h"
#include "screens/GameScene.h"
#include "screens/KeptLook.h"
#include "screens/MainSceneShared.h"
#include "screens/PopupKeys.h"
#include "screens/ScreenSwitch.h"
#include "services/Achievements.h"
#include "services/LifeManager.h"
#include "services/User.h"
#include "services/UserManager.h"

#include <utility>

namespace {

constexpr float kStateTime = 0.5f;

// The questions', shops' and panels' primary buttons that Return and Space press; Escape goes back a
// step on every pop-up of the menu (onKeyDown). A question that destroys something takes the safe
// answer on the keys: the player is deleted only by a press on Delete. The name question takes Return
// in its text field, and its Cancel takes Escape before the field does (keyDown): a first start's
// question offers none.
const PopupKeys& popupKeys() {
    static const PopupKeys keys({
        {"quit", "quitStay", ""},
        {"delete_user", "deleteUserCancel", ""},
        {"life_shop", "refillLivesButton", ""},
        {"bad_level", "badLevelClose", ""},
        {"all_complete", "allCompleteClose", ""},
        {"gold_shop", "goldShopClose", ""},
        {"levels", "playNextButton", ""},
        {"new_user", "", "addUserCancel"},
    });
    return keys;
}

std::string episodeKey(int number, const char* suffix) {
    return "episode_" + std::to_string(number) + suffix;
}

// Narrows the map's drag range to the stops "e1" to "eN" of the episodes there are; a map without
// those stops keeps its range.
void limitToEpisodeStops(tarn::DragBox& box, int episodeCount) {
    bool found = false;
    glm::vec2 low(0.0f);
    glm::vec2 high(0.0f);
    for (const tarn::DragBox::Stop& stop : box.getStops()) {
        for (int n = 1; n <= episodeCount; ++n) {
            if (stop.name != "e" + std::to_string(n)) {
                continue;
            }
            low = found ? glm::min(low, stop.position) : stop.position;
            high = found ? glm::max(high, stop.position) : stop.position;
            found = true;
        }
    }
    if (found) {
        box.setRange(low, high);
    }
}

} // namespace

void mainscene_detail::replaceScene(tarn::Application* application, std::shared_ptr<tarn::Scene> next) {
    switchScreen(application, std::move(next));
}

void mainscene_detail::pushAndSetState(tarn::Scene& scene, const std::string& state, float time) {
    scene.pushState();
    scene.setState(state, time);
}

MainScene::MainScene(tarn::Application* application) : tarn::Scene(application) {
    setupScripting();
}

MainScene::~MainScene() {
    // Ids are never reused, so this removes this menu's own listener and nothing else.
    tarn::EventManager::instance().removeRegistration(selectedUserRegistration);
    tarn::ResourceCache::instance().forgetFrames(badgeFrames);
}

const std::vector<unsigned>& MainScene::endlessBoardSizes() {
    static const std::vector<unsigned> sizes{3, 4, 5, 6};
    return sizes;
}

bool MainScene::isEndlessBoardSize(unsigned side) {
    for (unsigned offered : endlessBoardSizes()) {
        if (offered == side) {
            return true;
        }
    }
    return false;
}

void MainScene::onSetup() {
    load("data/scenes/main.sg.xml");

    const tarn::Config& config = tarn::Config::instance();
    tarn::getDataSource("lifeManager.livesRefillPrice")
        ->setValue(tarn::Value(config.integer("lifeManager.livesRefillPrice")));
    int number = 1;
    for (Episode* episode : allEpisodes()) {
        tarn::getDataSource(episodeKey(number, "_name"))->setValue(tarn::Value(episode->name));
        ++number;
    }

    // Without lives the count would stand still at its start, telling the player nothing.
    if (std::shared_ptr<tarn::Node> status = findNode("status")) {
        if (std::shared_ptr<tarn::Node> lives = status->findChild("lives", false)) {
            lives->setVisible(livesEnabled);
        }
    }

    tarn::EventManager& events = tarn::EventManager::instance();
    events.addListener(this,
                       new tarn::EventListener(typeid(tarn::KeyDownEvent),
                                               [this](tarn::Event* event) {
                                                   onKeyDown(static_cast<tarn::KeyDownEvent*>(event)->key);
                                               }),
                       true);
    // Added beside the other listeners of the user manager (the lives manager follows the player
    // through one), and removed with this menu: the callback holds the menu.
    events.removeRegistration(selectedUserRegistration);
    selectedUserRegistration =
        events.addCallback(tarn::UserManager::instance(), typeid(tarn::UserManager::SelectedUserChangedEvent),
                           [this](tarn::Event*) { syncEpisodes(); });
}

void MainScene::onAfterEnterStage() {
    tarn::MusicPlayer::instance().play("menu", true);
    if (tarn::UserManager::instance()->getSelectedUser()) {
        syncEpisodes();
        syncAchievements();
        if (multipleUsers) {
            syncUsers();
        }
        return;
    }
    // At once: the first frame behind the question is already the one it stands on.
    mainscene_detail::pushAndSetState(*this, "new_user", 0.0f);
    setTextInput(findNode("new_user_text_input"));
    syncNameEntry();
}

bool MainScene::keyDown(int key) {
    // A focused text field takes every key and drops those it has no use for, Escape among them.
    if (key == tarn::KEY_ESCAPE && popupKeys().press(*this, getCurrentState(), key)) {
        return true;
    }
    return tarn::Scene::keyDown(key);
}

void MainScene::onKeyDown(int key) {
    tarn::User* user = tarn::UserManager::instance()->getSelectedUser();
    tarn::Application* application = tarn::getApplication();
    const bool devMode = application && application->isDevMode();
    if (popupKeys().press(*this, getCurrentState(), key)) {
        return;
    }
    switch (key) {
    case tarn::KEY_ESCAPE:
        // The map is the bottom of the menu: there Escape asks whether to quit the game (the only
        // way out of a full screen without a window manager's keys); elsewhere it goes back a step,
        // so on the question itself it stays.
        if (!user) {
            break;
        }
        if (getCurrentState() == "default") {
            mainscene_detail::pushAndSetState(*this, "quit", kStateTime);
        } else {
            popState();
        }
        break;
    case tarn::KEY_A:
        mainscene_detail::pushAndSetState(*this, "achievements", kStateTime);
        break;
    case tarn::KEY_G:
        // Without a player there is no purse to fill.
        if (devMode && user) {
            user->getResourceCounter("gold").addAmount(100);
        }
        break;
    case tarn::KEY_L:
        if (devMode) {
            tarn::LifeManager::instance()->addLife();
        }
        break;
    case tarn::KEY_D:
        if (devMode) {
            tarn::LifeManager::instance()->useLife();
        }
        break;
    case tarn::KEY_U:
        if (devMode) {
            tarn::LifeManager* lives = tarn::LifeManager::instance();
            lives->setUnlimited(!lives->unlimited);
        }
        break;
    case tarn::KEY_N:
        if (devMode) {
            mainscene_detail::pushAndSetState(*this, "new_user", kStateTime);
        }
        break;
    default:
        break;
    }
}

void MainScene::syncEpisodes() {
    std::shared_ptr<tarn::Node> list = findNode("episodeList");
    bool previousDone = true;
    int number = 1;
    for (Episode* episode : allEpisodes()) {
        std::shared_ptr<tarn::Node> entry =
            list ? list->findChild("eb" + std::to_string(number), false) : nullptr;
        if (entry) {
            std::shared_ptr<tarn::Node> button = entry->findChild("button", false);
            keepEnabled(button ? *button : *entry, previousDone);
        } else {
            tarn::log("MainScene: the saga map has no entry eb%d", number);
        }
        previousDone = episode->isCompleted();
        const int completed = episode->completedCount();
        tarn::getDataSource(episodeKey(number, "_completed_levels"))->setValue(tarn::Value(completed));
        const float completion = previousDone ? 100.0f : static_cast<float>(completed) * 100.0f / 20.0f;
        tarn::Achievements::instance()
            ->getAchievement("episode" + std::to_string(number))
            ->setCompletion(completion);
        ++number;
    }

    // The counts of levels won in the achievement list follow the player too.
    if (achievementRowsBuilt) {
        syncAchievementCounts();
    }

    if (std::shared_ptr<tarn::Node> challenge = findNode("challenge")) {
        bool unlocked = false;
        if (tarn::User* user = tarn::UserManager::instance()->getSelectedUser()) {
            const auto needed =
                static_cast<unsigned>(tarn::Config::instance().integer("challengeLevelsCount"));
            unlocked = needed <= Level::wonCount(user->getOrCreate("levelResults", tarn::Value::DICT));
        }
        keepShown(*challenge, unlocked);
    }

    // A layout made for a longer episode list keeps its spare cards out of sight, and the map does
    // not scroll past the last episode's stop onto the empty place where they stand.
    const int episodeCount = number - 1;
    while (std::shared_ptr<tarn::Node> spare =
               list ? list->findChild("eb" + std::to_string(number), false) : nullptr) {
        keepShown(*spare, false);
        ++number;
    }

    if (auto box = std::dynamic_pointer_cast<tarn::DragBox>(findNode("episodesDragbox"))) {
        limitToEpisodeStops(*box, episodeCount);
        if (Episode* current = currentEpisode()) {
            box->jumpTo("e" + std::to_string(current->number));
        }
    }
}

void MainScene::setEpisode(unsigned episodeNumber, bool instant) {
    Episode* episode = episodeByNumber(episodeNumber);
    if (!episode) {
        // A stale script or a saved game from an older episode list: the menu stays as it is.
        tarn::log("MainScene: there is no episode %u", episodeNumber);
        return;
    }
    mainscene_detail::pushAndSetState(*this, "levels", instant ? 0.0f : kStateTime);
    selectedEpisode = episode;
    tarn::getDataSource("selectedEpisodeName")->setValue(tarn::Value(episode->name));

    std::shared_ptr<tarn::Node> list = findNode("levelList");
    if (!list) {
        tarn::log("MainScene: the layout has no levelList");
        return;
    }
    list->removeAllChildren();
    bool previousDone = true;
    for (Level* level : episode->levels) {
        const bool completed = level->isCompleted();
        const char* file = completed      ? "data/scenes/main/levels/level_button.xml"
                           : previousDone ? "data/scenes/main/levels/level_button_current.xml"
                                          : "data/scenes/main/levels/level_button_disabled.xml";
        auto button = std::make_shared<tarn::Node>();
        button->loadFromFile(file);
        // A text named "number" shows the level's number and one named "status" keeps its file's word
        // (won, next to play, closed); every other text shows the level's name.
        for (const std::shared_ptr<tarn::Node>& node : button->findChildrenByType(typeid(tarn::Text), true)) {
            auto text = std::dynamic_pointer_cast<tarn::Text>(node);
            if (text->getName() == "number") {
                text->setText(level->id);
            } else if (text->getName() != "status") {
                text->setText(level->name);
            }
        }
        list->addChild(button);
        std::vector<std::shared_ptr<tarn::Node>> buttons =
            button->findChildrenByType(typeid(tarn::Button), true);
        tarn::EventSource* clicked = buttons.empty() ? button.get() : buttons.front().get();
        tarn::EventManager::instance().addListener(
            clicked,
            new tarn::EventListener(typeid(tarn::Button::ClickEvent),
                                    [level](tarn::Event*) { startLevel(level); }),
            true);
        previousDone = completed;
    }
}

void MainScene::startLevel(Level* level) {
    tarn::Application* application = tarn::getApplication();
    if (!application || !level) {
        return;
    }
    // A level no game can be played on (its file damaged or missing, no goal, no move) is not
    // started: the player stays where they are and is told that nothing starts.
    if (const std::string reason = level->unplayableReason(); !reason.empty()) {
        tarn::log("MainScene: level %s (%s) cannot be played: %s", level->id.c_str(), level->path.c_str(),
                  reason.c_str());
        tarn::getDataSource("refusedLevel")->setValue(tarn::Value(level->id));
        if (std::shared_ptr<tarn::Scene> scene = application->getScene()) {
            mainscene_detail::pushAndSetState(*scene, "bad_level", kStateTime);
        }
        return;
    }
    // Asked first, so that the lives manager exists from now on even with lives off.
    const bool hasLife = tarn::LifeManager::instance()->hasLife();
    if (hasLife || !livesEnabled) {
        mainscene_detail::replaceScene(application, std::make_shared<GameScene>(application, level, nullptr));
        return;
    }
    if (std::shared_ptr<tarn::Scene> scene = application->getScene()) {
        mainscene_detail::pushAndSetState(*scene, "life_shop", kStateTime);
    }
}

void MainScene::startNextUnplayedLevel() {
    if (selectedEpisode) {
        if (Level* level = selectedEpisode->firstUncompletedLevel()) {
            startLevel(level);
            return;
        }
    }
    if (allEpisodesCompleted()) {
        mainscene_detail::pushAndSetState(*this, "all_complete", kStateTime);
    }
}

void MainScene::playEndless(unsigned boardSize) {
    if (!isEndlessBoardSize(boardSize)) {
        tarn::log("MainScene: free play does not offer a board of side %u", boardSize);
        return;
    }
    tarn::Application* application = tarn::getApplication();
    if (!application) {
        return;
    }
    mainscene_detail::replaceScene(application, std::make_shared<GameScene>(application, boardSize, nullptr));
}

void MainScene::setBackground(const std::string& name) {
    tarn::log("setting back: %s", name.c_str());
    if (name == background) {
        return;
    }
    background = name;
    if (std::shared_ptr<tarn::Node> node = findNode("background")) {
        node->showOnlyChild(name);
    }
}
