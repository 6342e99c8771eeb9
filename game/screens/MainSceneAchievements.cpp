// The main menu's achievement list, the paid refill of lives and the script functions through which
// the layout reaches the menu.
#include "screens/MainScene.h"

#include "board/Board.h"
#include "board/Episode.h"
#include "board/Level.h"
#include "core/Application.h"
#include "core/Config.h"
#include "core/Event.h"
#include "core/EventListener.h"
#include "core/Log.h"
#include "core/VM.h"
#include "scene/Button.h"
#include "scene/DataSourceListener.h"
#include "scene/DragBox.h"
#include "scene/Image.h"
#include "scene/ResourceCache.h"
#include "scene/Text.h"
#include "screens/KeptLook.h"
#include "screens/MainSceneShared.h"
#include "services/Achievements.h"
#include "services/LifeManager.h"
#include "services/User.h"
#include "services/UserManager.h"

#include <algorithm>
#include <cinttypes>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr float kAchievementsStateTime = 0.5f;

template <typename Kind>
std::vector<std::shared_ptr<Kind>> namedOfKind(const std::shared_ptr<tarn::Node>& row,
                                               const std::string& name) {
    std::vector<std::shared_ptr<Kind>> found;
    for (const std::shared_ptr<tarn::Node>& node : row->findChildrenByName(name, true)) {
        if (auto typed = std::dynamic_pointer_cast<Kind>(node)) {
            found.push_back(typed);
        }
    }
    return found;
}

template <typename Kind>
std::shared_ptr<Kind> firstNamedOfKind(const std::shared_ptr<tarn::Node>& row, const std::string& name) {
    std::vector<std::shared_ptr<Kind>> found = namedOfKind<Kind>(row, name);
    return found.empty() ? nullptr : found.front();
}

// Runs the operation on the current scene when that is a main menu; on any other screen the
// function does nothing. The menu is held while the operation runs, which may replace it.
void onMenu(const std::function<void(MainScene&)>& operation) {
    tarn::Application* application = tarn::getApplication();
    if (!application) {
        return;
    }
    std::shared_ptr<tarn::Scene> scene = application->getScene();
    if (auto menu = std::dynamic_pointer_cast<MainScene>(scene)) {
        operation(*menu);
    }
}

// A number as the achievements' titles write theirs, the thousands set apart: "100,000".
std::string withThousands(long long number) {
    std::string digits = std::to_string(number < 0 ? -static_cast<unsigned long long>(number)
                                                   : static_cast<unsigned long long>(number));
    for (size_t cut = digits.size(); cut > 3; cut -= 3) {
        digits.insert(cut - 3, ",");
    }
    return number < 0 ? "-" + digits : digits;
}

// "12 / 50" for an achievement counted towards a target, the count held between none and the target;
// empty for one without (its bar alone says how far the player is). Besides the achievements that
// keep a count of their own, those for levels won count the player's wins, and an episode's counts its
// levels won out of all of its levels.
std::string progressCount(tarn::Achievement& achievement) {
    long long count = 0;
    long long target = 0;
    if (achievement.hasCount && achievement.target > 0) {
        count = achievement.getCount();
        target = achievement.target;
    }
    for (const LevelsWonAchievement& each : levelsWonAchievements()) {
        if (achievement.id == each.id) {
            tarn::User* user = tarn::UserManager::instance()->getSelectedUser();
            count = user ? static_cast<long long>(
                               Level::wonCount(user->getOrCreate("levelResults", tarn::Value::DICT)))
                         : 0;
            target = each.levels;
        }
    }
    for (Episode* episode : allEpisodes()) {
        if (achievement.id == "episode" + std::to_string(episode->number)) {
            count = episode->completedCount();
            target = static_cast<long long>(episode->levels.size());
        }
    }
    if (target <= 0) {
        return "";
    }
    count = std::min(std::max(count, 0LL), target);
    return withThousands(count) + " / " + withThousands(target);
}

} // namespace

void MainScene::syncAchievements() {
    std::shared_ptr<tarn::Node> list = findNode("achievementList");
    if (!list) {
        return;
    }
    const std::vector<tarn::Achievement*> achievements = tarn::Achievements::instance()->achievements;
    for (tarn::Achievement* achievement : achievements) {
        auto row = std::make_shared<tarn::Node>();
        row->loadFromFile("data/scenes/main/achievements/achievement.xml");

        for (const std::shared_ptr<tarn::Text>& title : namedOfKind<tarn::Text>(row, "title")) {
            title->setText(achievement->title);
        }
        if (auto description = firstNamedOfKind<tarn::Text>(row, "description")) {
            description->setText(achievement->description);
        }
        if (auto earned = firstNamedOfKind<tarn::Text>(row, "earnedDescription")) {
            earned->setText(achievement->earnedDescription);
        }
        char reward[48];
        std::snprintf(reward, sizeof reward, "%lld gold", static_cast<long long>(achievement->reward));
        for (const std::shared_ptr<tarn::Text>& text : namedOfKind<tarn::Text>(row, "reward")) {
            text->setText(reward);
        }
        for (const std::shared_ptr<tarn::Node>& button :
             row->findChildrenByType(typeid(tarn::Button), true)) {
            tarn::EventManager::instance().addListener(
                button.get(),
                new tarn::EventListener(typeid(tarn::Button::ClickEvent),
                                        [achievement](tarn::Event*) { takeReward(achievement); }),
                true);
        }
        const std::string key = "@achievements." + achievement->id;
        if (auto state = std::dynamic_pointer_cast<tarn::DataSourceListener>(row->findChild("vc", false))) {
            state->setDataSource(key + ".state");
        }
        if (auto completion = firstNamedOfKind<tarn::DataSourceListener>(row, "completion")) {
            completion->setDataSource(key + ".completion");
        }
        list->addChild(row);
    }
    achievementRowsBuilt = true;
    syncAchievementCounts();
    rowsWithBadges.assign(list->getChildren().size(), false);
    fitAchievementScroll(*list);
    if (getCurrentState() == "achievements") {
        showAchievementBadges();
    }
}

void MainScene::syncAchievementCounts() {
    std::shared_ptr<tarn::Node> list = findNode("achievementList");
    if (!list) {
        return;
    }
    const std::vector<tarn::Achievement*> achievements = tarn::Achievements::instance()->achievements;
    const std::vector<std::shared_ptr<tarn::Node>> rows = list->getChildren();
    for (size_t i = 0; i < rows.size() && i < achievements.size(); ++i) {
        if (auto count = firstNamedOfKind<tarn::Text>(rows[i], "count")) {
            count->setText(progressCount(*achievements[i]));
        }
    }
}

void MainScene::showAchievementBadges() {
    std::shared_ptr<tarn::Node> list = findNode("achievementList");
    if (!list) {
        return;
    }
    const std::vector<tarn::Achievement*> achievements = tarn::Achievements::instance()->achievements;
    const std::vector<std::shared_ptr<tarn::Node>> rows = list->getChildren();
    rowsWithBadges.resize(rows.size(), false);
    // Where the list's top lies in the window that shows it (the drag box's parent), scrolled as
    // the box has it; without such a window every row counts as shown.
    auto box = std::dynamic_pointer_cast<tarn::DragBox>(findNode("achievementsDragbox"));
    std::shared_ptr<tarn::Node> window = box ? box->getParent() : nullptr;
    float top = 0.0f;
    for (std::shared_ptr<tarn::Node> node = list; window && node && node != window;
         node = node->getParent()) {
        top += node->getPosition().y;
        if (auto scrolled = std::dynamic_pointer_cast<tarn::DragBox>(node)) {
            top += scrolled->getOffset().y;
        }
    }
    tarn::ResourceCache& cache = tarn::ResourceCache::instance();
    for (size_t i = 0; i < rows.size() && i < achievements.size(); ++i) {
        const float rowTop = top + rows[i]->getPosition().y;
        if (rowsWithBadges[i] ||
            (window && (rowTop >= window->getSize().y || rowTop + rows[i]->getSize().y <= 0.0f))) {
            continue;
        }
        rowsWithBadges[i] = true;
        const std::string picture = "data/gfx/achievements/" + achievements[i]->id;
        for (const std::shared_ptr<tarn::Image>& image : namedOfKind<tarn::Image>(rows[i], "earnedImage")) {
            image->setFrame(cache.getFrame(picture + ".png"));
        }
        for (const std::shared_ptr<tarn::Image>& image :
             namedOfKind<tarn::Image>(rows[i], "notEarnedImage")) {
            image->setFrame(cache.getFrame(picture + "_ne.png"));
        }
        badgeFrames.push_back(picture + ".png");
        badgeFrames.push_back(picture + "_ne.png");
    }
}

void MainScene::draw() {
    // The badges are decoded when their row first shows in the list, before it is drawn: a player
    // who never opens the list, or never scrolls it, never holds the others.
    if (getCurrentState() == "achievements") {
        showAchievementBadges();
    }
}

void MainScene::fitAchievementScroll(tarn::Node& list) {
    fitListScroll(list, "achievementsDragbox");
}

std::shared_ptr<tarn::DragBox> MainScene::fitListScroll(tarn::Node& list, const std::string& boxName) {
    float bottom = 0.0f;
    for (const std::shared_ptr<tarn::Node>& row : list.getChildren()) {
        bottom = std::max(bottom, row->getPosition().y + row->getSize().y);
    }
    // A press reaches only what lies inside every node above it: the list reaches down to its last
    // row, so that a button scrolled up from below the layout's height still takes its click.
    keepSize(list, list.getSize().x, std::max(list.getSize().y, bottom));
    auto box = std::dynamic_pointer_cast<tarn::DragBox>(findNode(boxName));
    std::shared_ptr<tarn::Node> window = box ? box->getParent() : nullptr;
    if (!window) {
        return nullptr;
    }
    // The list scrolls until its last row reaches the window's bottom edge, and not into the empty
    // place below it.
    box->setRange({0.0f, std::min(0.0f, window->getSize().y - bottom)}, {0.0f, 0.0f});
    return box;
}

void MainScene::takeReward(tarn::Achievement* achievement) {
    tarn::log("get reward for %s", achievement->id.c_str());
    achievement->takeReward("gold");
}

void MainScene::refillLives() {
    tarn::LifeManager* lives = tarn::LifeManager::instance();
    if (lives->hasLife()) {
        return;
    }
    tarn::User* user = tarn::UserManager::instance()->getSelectedUser();
    if (!user) {
        // Nobody to pay, and nobody whose lives could be filled.
        tarn::log("MainScene: no player selected to refill the lives of");
        return;
    }
    const int64_t price = tarn::Config::instance().integer("lifeManager.livesRefillPrice");
    tarn::User::ResourceCounter& gold = user->getResourceCounter("gold");
    if (gold.getAmount() >= price) {
        gold.addAmount(-static_cast<int64_t>(price));
        lives->fillLives();
        return;
    }
    mainscene_detail::pushAndSetState(*this, "gold_shop", kAchievementsStateTime);
}

void MainScene::setupScripting() {
    static bool registered = false;
    if (registered) {
        return;
    }
    using NoArguments = std::function<void()>;
    using Number = std::function<void(unsigned long)>;
    using Text = std::function<void(const std::string&)>;

    tarn::VM::registerFunction("playEndless", Number([](unsigned long side) {
                                   onMenu([side](MainScene&) { playEndless(static_cast<unsigned>(side)); });
                               }));
    tarn::VM::registerFunction(
        "setEpisode", Number([](unsigned long number) {
            onMenu([number](MainScene& menu) { menu.setEpisode(static_cast<unsigned>(number), false); });
        }));
    tarn::VM::registerFunction("refillLives",
                               NoArguments([] { onMenu([](MainScene& menu) { menu.refillLives(); }); }));
    tarn::VM::registerFunction("showLeaderboards", NoArguments([] {}));
    tarn::VM::registerFunction("setBackground", Text([](const std::string& name) {
                                   onMenu([&name](MainScene& menu) { menu.setBackground(name); });
                               }));
    tarn::VM::registerFunction("addUserPopup",
                               NoArguments([] { onMenu([](MainScene& menu) { menu.addUserPopup(); }); }));
    tarn::VM::registerFunction("addUser",
                               NoArguments([] { onMenu([](MainScene& menu) { menu.addUser(); }); }));
    tarn::VM::registerFunction("deleteSelectedUser", NoArguments([] {
                                   onMenu([](MainScene& menu) { menu.deleteSelectedUser(); });
                               }));
    tarn::VM::registerFunction("startNextUnplayedLevel", NoArguments([] {
                                   onMenu([](MainScene& menu) { menu.startNextUnplayedLevel(); });
                               }));
    tarn::VM::registerFunction("openCrossPromo", Text([](const std::string& key) {
                                   onMenu([&key](MainScene&) {
                                       // This build links to no other store page.
                                       tarn::log("MainScene: no cross promotion for \"%s\"", key.c_str());
                                   });
                               }));
    registered = true;
}
