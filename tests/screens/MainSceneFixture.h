#pragma once

// The main menu tests' fixture: the menu on the game's scene files with episodes, configuration and
// achievements of the fixture folder, a profile of the test's own and a recording renderer.

#include "actions/ActionManager.h"
#include "board/Board.h"
#include "board/Episode.h"
#include "board/Level.h"
#include "board/LevelFixtures.h"
#include "core/Application.h"
#include "core/Config.h"
#include "core/DataSource.h"
#include "core/Event.h"
#include "core/EventManager.h"
#include "core/Keys.h"
#include "core/Scheduler.h"
#include "core/TempFolder.h"
#include "core/VM.h"
#include "core/Value.h"
#include "render/RecordingRender.h"
#include "render/Texture.h"
#include "scene/Button.h"
#include "scene/CheckBox.h"
#include "scene/DataSourceListener.h"
#include "scene/DragBox.h"
#include "scene/Image.h"
#include "scene/NodeList.h"
#include "scene/ResourceCache.h"
#include "scene/Text.h"
#include "scene/TextInput.h"
#include "screens/BuildSwitches.h"
#include "screens/GameScene.h"
#include "screens/MainScene.h"
#include "services/Achievements.h"
#include "services/LifeManager.h"
#include "services/ProfileFixture.h"
#include "services/User.h"
#include "services/UserManager.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace main_scene_test {

using tarn::Node;
using tarn::Value;

// The menu's own episodes, configuration and achievements; the scene files are the game's own.
// Episodes: "Meadow" (levels One to Four), "Harbour" (Five, Six), "Summit" (Seven). Refilling lives
// costs 100 gold; free play opens after 3 won levels.
inline std::string fixtureFolder() {
    const char* source = std::getenv("TARN_SOURCE_DIR");
    return std::string(source ? source : ".") + "/tests/fixtures/screens/main";
}

class MenuApp : public tarn::Application {
public:
    glm::vec2 designSize() override { return {1920.0f, 1080.0f}; }
    void setup() override {}
};

// The scene the game screen is before it lands: anything but a menu.
class OtherScene : public tarn::Scene {
public:
    using tarn::Scene::Scene;
};

// The pictures and documents the menus read stay cached from one test to the next, as they stay for
// the game's whole run: every test reads them from the same folders, and decoding and parsing them
// again for each test only took time. They are dropped when the suite begins and ends.
class MainSceneTest : public tarn_test::ProfileTest {
protected:
    static void SetUpTestSuite() { forgetPicturesAndDocuments(); }
    static void TearDownTestSuite() { forgetPicturesAndDocuments(); }
    static void forgetPicturesAndDocuments() {
        tarn::ResourceCache::instance().clearFrames();
        tarn::ResourceCache::instance().clearXmlCache();
    }

    void SetUp() override {
        ProfileTest::SetUp();
        cache.setSearchPaths({fixtureFolder()});
        cache.setRenderer(&renderer);
        tarn::BaseRender::setCurrent(&renderer);
        tarn::Config::instance().load(fixtureFolder() + "/data/config.plist");
        app = std::make_unique<MenuApp>();
        tarn::setApplication(app.get());
        start();
        achievements = std::make_unique<tarn::Achievements>(fixtureFolder() + "/data/achievements.plist");
        // The game hands every new player full lives; the user manager alone gives none.
        manager->setUserAddedCallback(
            [](tarn::User* user) { user->getResourceCounter("lives").setAmount(5); });
        savedMultipleUsers = multipleUsers;
        savedLivesEnabled = livesEnabled;
        multipleUsers = true;
        livesEnabled = true;
    }

    // The lives service lives for the whole process, made by whichever test asked first: a test that
    // counts on lives has it follow this test's players.
    void followLives() { tarn::LifeManager::instance()->update(); }

    void TearDown() override {
        app.reset();
        tarn::setApplication(nullptr);
        frame();
        multipleUsers = savedMultipleUsers;
        livesEnabled = savedLivesEnabled;
        achievements.reset();
        ProfileTest::TearDown();
        tarn::BaseRender::setCurrent(nullptr);
        cache.setRenderer(nullptr);
        cache.setSearchPaths({});
    }

    // A new menu becomes the application's scene; the returned pointer is the test's only other hold.
    std::shared_ptr<MainScene> open() {
        auto menu = std::make_shared<MainScene>(app.get());
        app->setScene(menu);
        frame();
        return menu;
    }

    // One frame's passes that move things: timers, actions, then events.
    void frame(float seconds = 1.0f / 60.0f) {
        tarn::Scheduler::instance().update(seconds);
        tarn::ActionManager::instance()->update(seconds);
        tarn::EventManager::instance().dispatch();
    }

    // Long enough for every state switch to end.
    void settle() {
        for (int i = 0; i < 40; ++i) {
            frame();
        }
    }

    void draw() {
        renderer.beginFrame();
        app->getScene()->render();
        renderer.endFrame();
    }

    tarn::User* addPlayer(const std::string& name) {
        manager->addUser(name);
        frame();
        return manager->getSelectedUser();
    }

    static void win(unsigned episode, std::vector<size_t> levels) {
        for (size_t index : levels) {
            episodeByNumber(episode)->levels.at(index)->setResult(100);
        }
    }

    std::shared_ptr<Node> node(const std::string& name) {
        std::shared_ptr<Node> found = app->getScene()->findNode(name);
        EXPECT_TRUE(found) << "no node named " << name;
        return found;
    }

    static std::shared_ptr<tarn::Button> buttonIn(const std::shared_ptr<Node>& parent) {
        std::vector<std::shared_ptr<Node>> buttons = parent->findChildrenByType(typeid(tarn::Button), true);
        return buttons.empty() ? nullptr : std::dynamic_pointer_cast<tarn::Button>(buttons.front());
    }

    void click(const std::shared_ptr<tarn::Button>& button) {
        ASSERT_TRUE(button);
        tarn::EventManager::instance().post(new tarn::Button::ClickEvent(button.get()));
        tarn::EventManager::instance().dispatch();
    }

    // A press and release at a point of the design, the pointer arriving there first.
    void press(const glm::vec2& point) {
        // Drawn first, as every frame of the game is: placements are brought up to date there.
        draw();
        std::shared_ptr<tarn::Scene> scene = app->getScene();
        scene->pointerMove(point + glm::vec2(0.0f, -4.0f));
        scene->pointerMove(point);
        scene->pointerDown(point);
        scene->pointerUp(point);
        frame();
    }

    static Value source(const std::string& name) { return tarn::getDataSource(name)->value; }
    int64_t gold() { return manager->getSelectedUser()->getResourceCounter("gold").getAmount(); }
    int64_t lives() { return manager->getDataSource("@lm.lives")->value.asLongLong(); }

    // The menu's episodes are read from the fixture folder into a list of the test's own.
    tarn_test::EpisodesOfItsOwn episodes;
    tarn_test::RecordingRender renderer;
    tarn::ResourceCache& cache = tarn::ResourceCache::instance();
    std::unique_ptr<MenuApp> app;
    std::unique_ptr<tarn::Achievements> achievements;

private:
    bool savedMultipleUsers = false;
    bool savedLivesEnabled = false;
};

inline std::vector<std::string> rowNames(const std::shared_ptr<Node>& list) {
    std::vector<std::string> names;
    for (const std::shared_ptr<Node>& row : list->getChildren()) {
        names.push_back(std::dynamic_pointer_cast<tarn::Text>(row->findChild("text", false))->getText());
    }
    return names;
}

inline std::vector<bool> rowMarks(const std::shared_ptr<Node>& list) {
    std::vector<bool> marks;
    for (const std::shared_ptr<Node>& row : list->getChildren()) {
        marks.push_back(row->findChild("selection", false)->isVisible());
    }
    return marks;
}

} // namespace main_scene_test
