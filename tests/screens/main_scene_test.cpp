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

namespace {

using tarn::Node;
using tarn::Value;

// The menu's own episodes, configuration and achievements; the scene files are the game's own.
// Episodes: "Meadow" (levels One to Four), "Harbour" (Five, Six), "Summit" (Seven). Refilling lives
// costs 100 gold; free play opens after 3 won levels.
std::string fixtureFolder() {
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

class MainSceneTest : public tarn_test::ProfileTest {
protected:
    void SetUp() override {
        ProfileTest::SetUp();
        cache.clearFrames();
        cache.clearXmlCache();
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
        cache.clearFrames();
        cache.clearXmlCache();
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

std::vector<std::string> rowNames(const std::shared_ptr<Node>& list) {
    std::vector<std::string> names;
    for (const std::shared_ptr<Node>& row : list->getChildren()) {
        names.push_back(std::dynamic_pointer_cast<tarn::Text>(row->findChild("text", false))->getText());
    }
    return names;
}

std::vector<bool> rowMarks(const std::shared_ptr<Node>& list) {
    std::vector<bool> marks;
    for (const std::shared_ptr<Node>& row : list->getChildren()) {
        marks.push_back(row->findChild("selection", false)->isVisible());
    }
    return marks;
}

TEST_F(MainSceneTest, ReadsEveryFileOfItsLayoutPanelsAndPopups) {
    testing::internal::CaptureStdout();
    addPlayer("Ann");
    std::shared_ptr<MainScene> menu = open();
    menu->setEpisode(1, true);
    settle();
    draw();
    for (const char* state : {"achievements", "new_user", "life_shop", "gold_shop", "all_complete"}) {
        menu->setState(state, 0.0f);
        draw();
    }
    const std::string output = testing::internal::GetCapturedStdout();
    EXPECT_EQ(output.find("File not found"), std::string::npos) << output;
    EXPECT_EQ(output.find("Can't open or parse"), std::string::npos) << output;

    EXPECT_EQ(menu->getScenePath(), "data/scenes/main.sg.xml");
    std::shared_ptr<Node> episodes = node("episodeList");
    for (const char* entry : {"eb1", "eb2", "eb3"}) {
        ASSERT_TRUE(episodes->findChild(entry, false)) << entry;
        EXPECT_TRUE(episodes->findChild(entry, false)->findChild("button", false)) << entry;
    }
    EXPECT_TRUE(node("challenge"));
    EXPECT_TRUE(std::dynamic_pointer_cast<tarn::DragBox>(node("episodesDragbox")));
    EXPECT_TRUE(node("levelList"));
    EXPECT_TRUE(node("background")->findChild("1", false));
    EXPECT_TRUE(std::dynamic_pointer_cast<tarn::TextInput>(node("new_user_text_input")));
    EXPECT_TRUE(std::dynamic_pointer_cast<tarn::NodeList>(node("userList")));
    EXPECT_TRUE(node("addUserButton"));
    EXPECT_EQ(node("achievementList")->getChildren().size(), achievements->achievements.size());
}

TEST_F(MainSceneTest, PanelsAndPopupsShowInTheirStatesAndHideWhenPoppedBack) {
    addPlayer("Ann");
    std::shared_ptr<MainScene> menu = open();
    struct Case {
        const char* state;
        const char* shown;
    };
    const Case cases[] = {{"levels", "levelsPanel"},       {"achievements", "achievementsPanel"},
                          {"new_user", "new_userPopup"},   {"life_shop", "life_shopPopup"},
                          {"gold_shop", "gold_shopPopup"}, {"all_complete", "all_completePopup"}};
    const char* const everything[] = {"levelsPanel",    "achievementsPanel", "new_userPopup",
                                      "life_shopPopup", "gold_shopPopup",    "all_completePopup"};
    for (const Case& each : cases) {
        SCOPED_TRACE(each.state);
        menu->pushState();
        menu->setState(each.state, 0.0f);
        settle();
        for (const char* name : everything) {
            EXPECT_EQ(node(name)->isVisible(), std::string(name) == each.shown) << name;
        }
        menu->popState();
        settle();
        for (const char* name : everything) {
            EXPECT_FALSE(node(name)->isVisible()) << name;
        }
        EXPECT_TRUE(node("map")->isVisible());
    }
}

TEST_F(MainSceneTest, FirstStartAsksForANameAndTheFirstPlayerBuildsTheList) {
    std::shared_ptr<MainScene> menu = open();
    EXPECT_EQ(menu->getCurrentState(), "new_user");
    EXPECT_EQ(menu->getTextInputNode(), node("new_user_text_input"));
    EXPECT_TRUE(node("userList")->getChildren().empty());
    // The question stands on its final picture from the first frame: no menu fading out behind it.
    EXPECT_FALSE(node("map")->isVisible());
    EXPECT_TRUE(node("new_userPopup")->isVisible());

    // Escape reaches the menu only once the text input lets go; without a player it does nothing.
    menu->setTextInput(nullptr);
    menu->keyDown(tarn::KEY_ESCAPE);
    frame();
    EXPECT_EQ(menu->getCurrentState(), "new_user");

    tarn::getDataSource("new_user_name")->setValue(Value(""));
    tarn::VM::execute("addUser()");
    EXPECT_TRUE(manager->users.empty());
    EXPECT_EQ(menu->getCurrentState(), "new_user");

    tarn::getDataSource("new_user_name")->setValue(Value("Ann"));
    tarn::VM::execute("addUser()");
    settle();
    ASSERT_NE(manager->getSelectedUser(), nullptr);
    EXPECT_EQ(manager->getSelectedUser()->name, "Ann");
    EXPECT_EQ(rowNames(node("userList")), std::vector<std::string>{"Ann"});
    EXPECT_EQ(rowMarks(node("userList")), std::vector<bool>{true});
    EXPECT_EQ(menu->getCurrentState(), "default");
}

// The name entry's buttons, pressed where a player presses them.
const glm::vec2 kAddUserCancel{708.0f, 744.0f};

TEST_F(MainSceneTest, TheFirstStartsNameEntryCannotBeCancelledButALaterOneCan) {
    std::shared_ptr<MainScene> menu = open();
    settle();
    ASSERT_EQ(menu->getCurrentState(), "new_user");
    // Without a player there is nothing to go back to: the menu would have no profile to play with.
    press(kAddUserCancel);
    settle();
    EXPECT_EQ(menu->getCurrentState(), "new_user");
    EXPECT_EQ(menu->getTextInputNode(), node("new_user_text_input"));
    EXPECT_TRUE(manager->users.empty());

    tarn::getDataSource("new_user_name")->setValue(Value("Ann"));
    tarn::VM::execute("addUser()");
    settle();
    ASSERT_EQ(menu->getCurrentState(), "default");
    tarn::VM::execute("addUserPopup();setState('new_user');setTextInput('new_user_text_input')");
    settle();
    press(kAddUserCancel);
    settle();
    EXPECT_EQ(menu->getCurrentState(), "default");
    EXPECT_EQ(manager->users.size(), 1u);
}

TEST_F(MainSceneTest, TheNameEntryOpensEmptyAgainAfterAPlayerIsAdded) {
    addPlayer("Ann");
    std::shared_ptr<MainScene> menu = open();
    auto input = std::dynamic_pointer_cast<tarn::TextInput>(node("new_user_text_input"));
    ASSERT_TRUE(input);
    for (const char* name : {"Bo", ""}) {
        SCOPED_TRACE(name);
        tarn::VM::execute("addUserPopup();setState('new_user');setTextInput('new_user_text_input')");
        settle();
        input->textInput(name);
        tarn::VM::execute("addUser()");
        settle();
    }
    // The second "Add", on a field left as it was opened, adds nobody.
    EXPECT_EQ(rowNames(node("userList")), (std::vector<std::string>{"Ann", "Bo"}));
    EXPECT_EQ(input->getContent(), "");
    EXPECT_EQ(source("new_user_name"), Value(""));
}

TEST_F(MainSceneTest, TheDeleteButtonIsGreyWhileItCouldDeleteNobody) {
    addPlayer("Ann");
    std::shared_ptr<MainScene> menu = open();
    EXPECT_FALSE(node("deleteUserButton")->isEnabled());

    tarn::getDataSource("new_user_name")->setValue(Value("Bo"));
    tarn::VM::execute("addUserPopup();setState('new_user')");
    tarn::VM::execute("addUser()");
    EXPECT_TRUE(node("deleteUserButton")->isEnabled());

    tarn::VM::execute("deleteSelectedUser()");
    EXPECT_FALSE(node("deleteUserButton")->isEnabled());
}

TEST_F(MainSceneTest, DeletePlayerAsksFirstAndOnlyItsDeleteButtonDeletes) {
    addPlayer("Ann");
    addPlayer("Bo");
    std::shared_ptr<MainScene> menu = open();
    settle();
    const glm::vec2 deletePlayer{1608.0f, 976.0f};
    const glm::vec2 cancel{708.0f, 744.0f};
    const glm::vec2 confirm{1212.0f, 744.0f};

    press(deletePlayer);
    settle();
    EXPECT_EQ(menu->getCurrentState(), "delete_user");
    EXPECT_TRUE(node("delete_userPopup")->isVisible());
    EXPECT_EQ(std::dynamic_pointer_cast<tarn::Text>(node("delete_userPopup")->findChild("question", false))
                  ->getText(),
              "Delete Bo? Their progress will be lost.");
    EXPECT_EQ(manager->users.size(), 2u);

    // Cancel changes nothing: both players stay, Bo selected, and the map is back.
    press(cancel);
    settle();
    EXPECT_EQ(menu->getCurrentState(), "default");
    EXPECT_FALSE(node("delete_userPopup")->isVisible());
    EXPECT_EQ(rowNames(node("userList")), (std::vector<std::string>{"Ann", "Bo"}));
    EXPECT_EQ(manager->getSelectedUser()->name, "Bo");

    press(deletePlayer);
    settle();
    press(confirm);
    settle();
    EXPECT_EQ(menu->getCurrentState(), "default");
    EXPECT_FALSE(node("delete_userPopup")->isVisible());
    EXPECT_EQ(rowNames(node("userList")), std::vector<std::string>{"Ann"});
}

TEST_F(MainSceneTest, TheSettingsCheckBoxesSwitchThePlayersMusicSoundAndFullScreen) {
    addPlayer("Ann");
    std::shared_ptr<MainScene> menu = open();
    settle();
    struct Box {
        const char* node;
        const char* setting;
    };
    for (const Box& box : {Box{"muteMusic", "@settings.mute_music"}, Box{"muteSound", "@settings.mute_sound"},
                           Box{"fullscreen", "@settings.fullscreen"}}) {
        SCOPED_TRACE(box.node);
        const bool before = manager->getDataSource(box.setting)->value.asBool();
        std::shared_ptr<Node> checkBox = node(box.node);
        ASSERT_TRUE(std::dynamic_pointer_cast<tarn::CheckBox>(checkBox));
        EXPECT_EQ(checkBox->findChild("mark", false)->isVisible(), before);
        // Pressed on its label, which lies under the box's width.
        const glm::vec2 label = checkBox->getWorldMatrix() * glm::vec4(200.0f, 28.0f, 0.0f, 1.0f);
        press(label);
        frame();
        EXPECT_EQ(manager->getDataSource(box.setting)->value.asBool(), !before);
        EXPECT_EQ(checkBox->findChild("mark", false)->isVisible(), !before);
        EXPECT_EQ(manager->getSelectedUser()
                      ->getValue(std::string(box.setting).substr(std::string("@settings.").size()))
                      .asBool(),
                  !before);
    }
}

TEST_F(MainSceneTest, PlayersAreAddedSelectedByTheirRowAndDeletedUpToSeven) {
    addPlayer("Ann");
    std::shared_ptr<MainScene> menu = open();
    std::shared_ptr<Node> list = node("userList");

    // The only player cannot be deleted.
    tarn::VM::execute("deleteSelectedUser()");
    EXPECT_EQ(manager->users.size(), 1u);
    EXPECT_EQ(rowMarks(list), std::vector<bool>{true});

    for (const char* name : {"Bo", "Cy", "Di", "Ed", "Fay"}) {
        tarn::getDataSource("new_user_name")->setValue(Value(name));
        tarn::VM::execute("addUserPopup();setState('new_user')");
        tarn::VM::execute("addUser()");
    }
    settle();
    EXPECT_EQ(rowNames(list), (std::vector<std::string>{"Ann", "Bo", "Cy", "Di", "Ed", "Fay"}));
    EXPECT_EQ(rowMarks(list), (std::vector<bool>{false, false, false, false, false, true}));

    // The seventh is the last: an eighth is refused, in words (MainScenePlayerNames).
    for (const char* name : {"Flo", "Gus"}) {
        tarn::getDataSource("new_user_name")->setValue(Value(name));
        tarn::VM::execute("addUserPopup();setState('new_user')");
        tarn::VM::execute("addUser()");
    }
    EXPECT_EQ(manager->users.size(), 7u);
    EXPECT_TRUE(node("addUserButton")->isEnabled());

    // A press on the first row selects that player.
    tarn::EventManager::instance().post(
        new tarn::MouseDownEvent(list->getChildren().at(0).get(), {1.0f, 1.0f}));
    frame();
    EXPECT_EQ(manager->getSelectedUser(), manager->users.at(0));
    EXPECT_EQ(rowMarks(list), (std::vector<bool>{true, false, false, false, false, false, false}));

    tarn::VM::execute("deleteSelectedUser()");
    frame();
    EXPECT_EQ(rowNames(list), (std::vector<std::string>{"Bo", "Cy", "Di", "Ed", "Fay", "Flo"}));
    EXPECT_EQ(rowMarks(list), (std::vector<bool>{true, false, false, false, false, false}));
}

// What a player types into the name entry, confirmed with Return as with "Add": a name is the typed
// text without the spaces around it, and a name that is none, or that a player has already (in any
// case of its letters), is refused with a word under the field, which stays open.
TEST_F(MainSceneTest, ReturnAddsTheTypedNameAndRefusalsAreSaidInTheNameEntry) {
    addPlayer("Ann");
    std::shared_ptr<MainScene> menu = open();
    auto input = std::dynamic_pointer_cast<tarn::TextInput>(node("new_user_text_input"));
    auto notice = std::dynamic_pointer_cast<tarn::Text>(node("new_user_notice"));
    ASSERT_TRUE(input && notice);
    const struct {
        const char* typed;
        const char* said;
        std::vector<std::string> players;
    } cases[] = {
        {"", "Type a name first.", {"Ann"}},
        {"   ", "Type a name first.", {"Ann"}},
        {"Ann", "There is already a player called Ann.", {"Ann"}},
        {" aNN ", "There is already a player called Ann.", {"Ann"}},
        {"  Bo ", "", {"Ann", "Bo"}},
        {"Bo Ann", "", {"Ann", "Bo", "Bo Ann"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.typed + "\"");
        tarn::VM::execute("addUserPopup();setState('new_user');setTextInput('new_user_text_input')");
        settle();
        EXPECT_EQ(notice->getText(), "") << "the entry opens without a word";
        app->textInput(c.typed);
        EXPECT_TRUE(app->keyDown(tarn::KEY_RETURN));
        settle();
        EXPECT_EQ(notice->getText(), c.said);
        EXPECT_EQ(rowNames(node("userList")), c.players);
        EXPECT_EQ(manager->users.size(), c.players.size());
        if (*c.said != '\0') {
            EXPECT_EQ(menu->getCurrentState(), "new_user");
            EXPECT_EQ(input->getContent(), c.typed) << "the name stays as it was typed";
            tarn::VM::execute("unsetTextInput('new_user_text_input');popState()");
            while (!input->getContent().empty()) {
                input->keyDown(tarn::KEY_BACKSPACE);
            }
        } else {
            EXPECT_EQ(menu->getCurrentState(), "default");
            EXPECT_EQ(manager->getSelectedUser()->name, c.players.back());
        }
        settle();
    }
}

// With seven players the list is full: "Add player" says so at once, and the name entry's "Add" (or
// Return) refuses an eighth in the same words.
TEST_F(MainSceneTest, AFullListIsSaidWhenAPlayerIsToBeAdded) {
    for (const char* name : {"Ann", "Bo", "Cy", "Di", "Ed", "Fay", "Gus"}) {
        addPlayer(name);
    }
    std::shared_ptr<MainScene> menu = open();
    settle();
    const char* const full = "The list is full: delete a player to add another.";
    auto notice = std::dynamic_pointer_cast<tarn::Text>(node("new_user_notice"));
    ASSERT_TRUE(notice);
    press({1608.0f, 880.0f});
    settle();
    EXPECT_EQ(menu->getCurrentState(), "new_user");
    EXPECT_EQ(notice->getText(), full);
    app->textInput("Hal");
    app->keyDown(tarn::KEY_RETURN);
    settle();
    EXPECT_EQ(manager->users.size(), 7u);
    EXPECT_EQ(menu->getCurrentState(), "new_user");
    EXPECT_EQ(notice->getText(), full);

    // One deleted, there is room again.
    tarn::VM::execute("unsetTextInput('new_user_text_input');popState()");
    tarn::VM::execute("deleteSelectedUser()");
    settle();
    press({1608.0f, 880.0f});
    settle();
    EXPECT_EQ(notice->getText(), "");
    app->keyDown(tarn::KEY_RETURN);
    settle();
    EXPECT_EQ(manager->users.size(), 7u);
    EXPECT_EQ(manager->getSelectedUser()->name, "Hal");
}

TEST_F(MainSceneTest, TheSagaMapOpensEachEpisodeOnceTheOneBeforeIsWon) {
    struct Case {
        const char* what;
        std::vector<size_t> meadow, harbour;
        std::vector<bool> enabled;
        std::vector<long long> counts;
        float meadowCompletion;
        bool challenge;
        int currentStop;
    };
    const Case cases[] = {
        {"a fresh player", {}, {}, {true, false, false}, {0, 0, 0}, 0.0f, false, 1},
        {"two levels of four", {0, 2}, {}, {true, false, false}, {2, 0, 0}, 10.0f, false, 1},
        {"the first episode won", {0, 1, 2, 3}, {}, {true, true, false}, {4, 0, 0}, 100.0f, true, 2},
        {"the second won, not the first", {0, 1}, {0, 1}, {true, false, true}, {2, 2, 0}, 10.0f, true, 1},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.what);
        addPlayer(each.what);
        win(1, each.meadow);
        win(2, each.harbour);
        std::shared_ptr<MainScene> menu = open();
        for (unsigned n = 1; n <= 3; ++n) {
            std::shared_ptr<Node> entry = node("episodeList")->findChild("eb" + std::to_string(n), false);
            EXPECT_EQ(entry->findChild("button", false)->isEnabled(), each.enabled[n - 1]) << n;
            EXPECT_EQ(source("episode_" + std::to_string(n) + "_completed_levels"), Value(each.counts[n - 1]))
                << n;
        }
        EXPECT_EQ(source("episode_1_name"), Value("Meadow"));
        EXPECT_FLOAT_EQ(achievements->getAchievement("episode1")->getCompletion(), each.meadowCompletion);
        EXPECT_EQ(node("challenge")->isVisible(), each.challenge);
        // The map rests at the stop of the episode to play now.
        EXPECT_EQ(node("background")->findChild(std::to_string(each.currentStop), false)->isVisible(), true);
        EXPECT_EQ(menu->getBackground(), std::to_string(each.currentStop));
    }
}

TEST_F(MainSceneTest, TheSagaMapShowsNoCardPastTheLastEpisodeAndScrollsNoFurther) {
    addPlayer("Ann");
    std::shared_ptr<MainScene> menu = open();
    // A layout with one card more than there are episodes, as the shipped one is for a shorter list.
    auto box = std::dynamic_pointer_cast<tarn::DragBox>(node("episodesDragbox"));
    ASSERT_TRUE(box);
    auto extra = std::make_shared<Node>();
    extra->setName("eb4");
    node("episodeList")->addChild(extra);
    box->addStop({"e4", {-4320.0f, 0.0f}, ""});
    box->setRange({-4320.0f, 0.0f}, {0.0f, 0.0f});
    menu->syncEpisodes();

    EXPECT_FALSE(extra->isVisible());
    // Nor does it come back with the map after the level selection.
    menu->setEpisode(1, true);
    menu->keyDown(tarn::KEY_ESCAPE);
    settle();
    EXPECT_FALSE(extra->isVisible());
    for (const char* card : {"eb1", "eb2", "eb3"}) {
        EXPECT_TRUE(node("episodeList")->findChild(card, false)->isVisible()) << card;
    }
    // Dragged as far as it goes, the map rests on the last episode's card.
    box->setOffset({-5000.0f, 0.0f});
    EXPECT_FLOAT_EQ(box->getOffset().x, -2880.0f);
    box->setOffset({500.0f, 0.0f});
    EXPECT_FLOAT_EQ(box->getOffset().x, 0.0f);
}

TEST_F(MainSceneTest, WhatTheMapShowsForThePlayerOutlastsATripToAnotherPanel) {
    for (const char* name : {"Ann", "Bo", "Cy", "Di", "Ed", "Flo", "Gus"}) {
        addPlayer(name);
    }
    win(1, {0, 1, 2, 3});
    std::shared_ptr<MainScene> menu = open();
    auto expectTheMapOfThisPlayer = [&] {
        EXPECT_TRUE(node("challenge")->isVisible());
        EXPECT_TRUE(node("episodeList")->findChild("eb2", false)->findChild("button", false)->isEnabled());
        EXPECT_FALSE(node("episodeList")->findChild("eb3", false)->findChild("button", false)->isEnabled());
        // Seven players fill the list; "Add player" stays usable, to say so.
        EXPECT_TRUE(node("addUserButton")->isEnabled());
        EXPECT_TRUE(node("deleteUserButton")->isEnabled());
    };
    expectTheMapOfThisPlayer();
    const std::vector<std::pair<const char*, std::function<void()>>> trips = {
        {"the level selection", [&] { tarn::VM::execute("setEpisode(1)"); }},
        {"the achievements", [&] { menu->keyDown(tarn::KEY_A); }},
    };
    for (const auto& trip : trips) {
        SCOPED_TRACE(trip.first);
        trip.second();
        settle();
        menu->keyDown(tarn::KEY_ESCAPE);
        settle();
        ASSERT_EQ(menu->getCurrentState(), "default");
        expectTheMapOfThisPlayer();
    }
}

TEST_F(MainSceneTest, LevelButtonsMarkWonLevelsAndTheNextOnesToPlay) {
    addPlayer("Ann");
    win(1, {0, 2});
    std::shared_ptr<MainScene> menu = open();
    menu->setEpisode(1, true);
    EXPECT_EQ(menu->getCurrentState(), "levels");
    EXPECT_EQ(menu->getStateStack(), std::vector<std::string>{"default"});
    EXPECT_EQ(menu->getSelectedEpisode(), episodeByNumber(1));
    EXPECT_EQ(source("selectedEpisodeName"), Value("Meadow"));

    // Completed levels are teal, the ones to play next orange, the rest grey and closed; each shows
    // its number, its name and what it is to the player.
    struct Expected {
        const char* name;
        const char* number;
        const char* status;
        const char* face;
        bool enabled;
    };
    const Expected expected[] = {{"One", "1", "Won", "FF3DB5A8", true},
                                 {"Two", "2", "Play", "FFF0913C", true},
                                 {"Three", "3", "Won", "FF3DB5A8", true},
                                 {"Four", "4", "Play", "FFF0913C", true}};
    std::vector<std::shared_ptr<Node>> buttons = node("levelList")->getChildren();
    ASSERT_EQ(buttons.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(expected[i].name);
        std::shared_ptr<tarn::Button> button = buttonIn(buttons[i]);
        ASSERT_TRUE(button);
        EXPECT_EQ(button->isEnabled(), expected[i].enabled);
        char face[16];
        std::snprintf(face, sizeof face, "FF%06X",
                      button->findChild("default", false)->findChild("face", false)->getColor().value &
                          0xFFFFFFu);
        EXPECT_STREQ(face, expected[i].face);
        const std::map<std::string, std::string> shown = {
            {"label", expected[i].name}, {"number", expected[i].number}, {"status", expected[i].status}};
        for (const std::shared_ptr<Node>& text : buttons[i]->findChildrenByType(typeid(tarn::Text), true)) {
            ASSERT_EQ(shown.count(text->getName()), 1u) << text->getName();
            EXPECT_EQ(std::dynamic_pointer_cast<tarn::Text>(text)->getText(), shown.at(text->getName()));
        }
    }

    // Another episode replaces the buttons; after a level that is not won the next one is closed.
    menu->setEpisode(2, true);
    buttons = node("levelList")->getChildren();
    ASSERT_EQ(buttons.size(), 2u);
    EXPECT_TRUE(buttonIn(buttons[0])->isEnabled());
    EXPECT_FALSE(buttonIn(buttons[1])->isEnabled());
    EXPECT_EQ(std::dynamic_pointer_cast<tarn::Text>(buttons[1]->findChild("status", true))->getText(),
              "Locked");
    EXPECT_EQ(menu->getStateStack(), (std::vector<std::string>{"default", "levels"}));
}

TEST_F(MainSceneTest, SetEpisodeWithAnUnknownNumberLogsAndChangesNothing) {
    addPlayer("Ann");
    std::shared_ptr<MainScene> menu = open();
    menu->setEpisode(1, true);
    const size_t buttons = node("levelList")->getChildren().size();
    for (unsigned number : {0u, 4u, 4294967295u}) {
        SCOPED_TRACE(number);
        testing::internal::CaptureStdout();
        tarn::VM::execute("setEpisode(" + std::to_string(number) + ")");
        const std::string output = testing::internal::GetCapturedStdout();
        EXPECT_NE(output.find("no episode " + std::to_string(number)), std::string::npos) << output;
        EXPECT_EQ(menu->getCurrentState(), "levels");
        EXPECT_EQ(menu->getStateStack(), std::vector<std::string>{"default"});
        EXPECT_EQ(menu->getSelectedEpisode(), episodeByNumber(1));
        EXPECT_EQ(source("selectedEpisodeName"), Value("Meadow"));
        EXPECT_EQ(node("levelList")->getChildren().size(), buttons);
    }
}

TEST_F(MainSceneTest, ALevelButtonStartsTheLevelOrOpensTheLifeShop) {
    struct Case {
        const char* what;
        bool livesOn;
        int livesUsed;
        bool starts;
    };
    const Case cases[] = {{"lives left", true, 4, true},
                          {"no life left", true, 5, false},
                          {"no life left, lives off", false, 5, true}};
    for (const Case& each : cases) {
        SCOPED_TRACE(each.what);
        livesEnabled = each.livesOn;
        addPlayer(each.what);
        for (int i = 0; i < each.livesUsed; ++i) {
            tarn::LifeManager::instance()->useLife();
        }
        std::shared_ptr<MainScene> menu = open();
        menu->setEpisode(1, true);
        const long long livesBefore = lives();
        click(buttonIn(node("levelList")->getChildren().at(0)));
        EXPECT_EQ(std::dynamic_pointer_cast<GameScene>(app->getScene()) != nullptr, each.starts);
        if (!each.starts) {
            EXPECT_EQ(app->getScene(), menu);
            EXPECT_EQ(menu->getCurrentState(), "life_shop");
            EXPECT_EQ(menu->getStateStack(), (std::vector<std::string>{"default", "levels"}));
        }
        EXPECT_EQ(lives(), livesBefore);
    }
}

TEST_F(MainSceneTest, TheMapCountsLivesOnlyWhenTheyAreUsed) {
    for (bool livesOn : {false, true}) {
        SCOPED_TRACE(livesOn ? "lives on" : "lives off");
        livesEnabled = livesOn;
        // From the first start's name question to the map, as well as straight to the map.
        std::shared_ptr<MainScene> menu = open();
        if (manager->users.empty()) {
            tarn::getDataSource("new_user_name")->setValue(Value("Ann"));
            tarn::VM::execute("addUser()");
        }
        settle();
        ASSERT_EQ(menu->getCurrentState(), "default");
        EXPECT_EQ(node("status")->findChild("lives", false)->isVisible(), livesOn);
        EXPECT_TRUE(node("status")->findChild("gold", false)->isVisible());
    }
}

TEST_F(MainSceneTest, AMenuReplacedFromItsOwnHandlerLivesUntilTheNextFrame) {
    addPlayer("Ann");
    followLives();
    struct Case {
        const char* what;
        std::function<void()> replace;
    };
    const Case cases[] = {
        {"a level button", [this] { click(buttonIn(node("levelList")->getChildren().at(0))); }},
        {"a script", [] { tarn::VM::execute("startNextUnplayedLevel()"); }},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.what);
        std::weak_ptr<MainScene> weak;
        {
            std::shared_ptr<MainScene> menu = open();
            menu->setEpisode(1, true);
            weak = menu;
        }
        each.replace();
        ASSERT_TRUE(std::dynamic_pointer_cast<GameScene>(app->getScene()));
        EXPECT_FALSE(weak.expired());
        frame();
        EXPECT_TRUE(weak.expired());
    }
}

// A level file with a value of the wrong kind: its button and the script refuse it with a line naming
// the file, and the player stays on the level selection.
TEST_F(MainSceneTest, ADamagedLevelIsRefusedAndThePlayerStaysOnTheLevelSelection) {
    addPlayer("Ann");
    tarn_test::TempFolder folder;
    const std::string path = folder.file("001.plist");
    tarn_test::writeBytes(path, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                                "<key>movesLimit</key><string>thirty</string>"
                                "<key>boardSize</key><dict/></dict></plist>");
    Level damaged(path);
    Episode* first = episodeByNumber(1);
    ASSERT_NE(first, nullptr);
    first->levels.insert(first->levels.begin(), &damaged);
    damaged.episode = first;
    std::shared_ptr<MainScene> menu = open();
    menu->setEpisode(1, true);
    settle();
    struct Case {
        const char* what;
        std::function<void()> start;
    };
    const Case cases[] = {
        {"its button", [this] { click(buttonIn(node("levelList")->getChildren().at(0))); }},
        {"the script", [] { tarn::VM::execute("startNextUnplayedLevel()"); }},
    };
    std::string all;
    for (const Case& each : cases) {
        SCOPED_TRACE(each.what);
        testing::internal::CaptureStdout();
        each.start();
        frame();
        const std::string log = testing::internal::GetCapturedStdout();
        EXPECT_EQ(app->getScene(), menu);
        EXPECT_EQ(menu->getCurrentState(), "levels");
        EXPECT_NE(log.find("MainScene: level 0 (" + path + ") cannot be played"), std::string::npos) << log;
        EXPECT_EQ(log.find("Script error"), std::string::npos) << log;
        all += log;
    }
    // Read once, when it was first asked for: the line names the file and the key.
    EXPECT_NE(all.find("Level " + path + ": \"movesLimit\" is STRING 'thirty'"), std::string::npos) << all;
    first->levels.erase(first->levels.begin());
}

TEST_F(MainSceneTest, StartNextUnplayedLevelPlaysTheFirstLevelNotWonOrShowsThatAllAreWon) {
    addPlayer("Ann");
    win(1, {0, 1, 3});
    std::shared_ptr<MainScene> menu = open();
    // No episode opened yet: nothing.
    tarn::VM::execute("startNextUnplayedLevel()");
    EXPECT_EQ(app->getScene(), menu);
    EXPECT_EQ(menu->getCurrentState(), "default");

    // An episode with every level won, while others are not: nothing either.
    win(3, {0});
    menu->setEpisode(3, true);
    tarn::VM::execute("startNextUnplayedLevel()");
    EXPECT_EQ(app->getScene(), menu);
    EXPECT_EQ(menu->getCurrentState(), "levels");

    win(1, {2});
    win(2, {0, 1});
    tarn::VM::execute("startNextUnplayedLevel()");
    EXPECT_EQ(menu->getCurrentState(), "all_complete");
    EXPECT_EQ(menu->getStateStack(), (std::vector<std::string>{"default", "levels"}));
}

TEST_F(MainSceneTest, RefillingLivesCostsThePriceWhenTheGoldReachesIt) {
    struct Case {
        const char* what;
        int64_t gold;
        int livesUsed;
        int64_t goldAfter;
        long long livesAfter;
        const char* state;
    };
    const Case cases[] = {
        {"gold above the price", 101, 5, 1, 5, "default"},
        {"gold equal to the price", 100, 5, 0, 5, "default"},
        {"gold below the price", 99, 5, 99, 0, "gold_shop"},
        {"a life left", 500, 4, 500, 1, "default"},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.what);
        tarn::User* player = addPlayer(each.what);
        player->getResourceCounter("gold").addAmount(each.gold);
        for (int i = 0; i < each.livesUsed; ++i) {
            tarn::LifeManager::instance()->useLife();
        }
        std::shared_ptr<MainScene> menu = open();
        tarn::VM::execute("refillLives()");
        EXPECT_EQ(gold(), each.goldAfter);
        EXPECT_EQ(lives(), each.livesAfter);
        EXPECT_EQ(menu->getCurrentState(), each.state);
    }
    EXPECT_EQ(source("lifeManager.livesRefillPrice"), Value(100LL));
}

// The badges are the menu's alone: when the menu goes, their textures go with it, while what other
// screens share stays cached; a new menu that shows the list reads them again.
TEST_F(MainSceneTest, TheBadgesAreReleasedWhenTheMenuGoes) {
    addPlayer("Ann");
    const tarn::SpriteFrame shared = cache.getFrame("data/gfx/ui/panel.png");
    const auto badgeTextures = [this] {
        std::vector<std::weak_ptr<tarn::Texture>> textures;
        for (const std::shared_ptr<Node>& row : node("achievementList")->getChildren()) {
            for (const char* name : {"earnedImage", "notEarnedImage"}) {
                for (const std::shared_ptr<Node>& image : row->findChildrenByName(name, true)) {
                    textures.push_back(
                        std::dynamic_pointer_cast<tarn::Image>(image)->getSourceFrame().getTexture());
                }
            }
        }
        return textures;
    };
    for (int visit = 0; visit < 2; ++visit) {
        SCOPED_TRACE(visit);
        std::shared_ptr<MainScene> menu = open();
        tarn::VM::execute("pushAndSetState('achievements')");
        draw();
        const std::vector<std::weak_ptr<tarn::Texture>> textures = badgeTextures();
        ASSERT_FALSE(textures.empty());
        for (const std::weak_ptr<tarn::Texture>& texture : textures) {
            EXPECT_FALSE(texture.expired());
        }

        std::weak_ptr<MainScene> gone = menu;
        menu.reset();
        app->setScene(std::make_shared<tarn::Scene>(app.get()));
        frame();
        ASSERT_TRUE(gone.expired());
        // The recording renderer lets go of the last frame's batches when the next screen is drawn.
        renderer.batches.clear();
        draw();
        for (const std::weak_ptr<tarn::Texture>& texture : textures) {
            EXPECT_TRUE(texture.expired());
        }
        EXPECT_EQ(cache.getFrame("data/gfx/ui/panel.png").getTexture(), shared.getTexture());
    }
}

// A row gets its badges the first time it shows in the list's window, before it is drawn, and
// keeps them; rows scrolled out of the window, or never into it, have none.
TEST_F(MainSceneTest, ARowGetsItsBadgesWhenItFirstShowsInTheList) {
    addPlayer("Ann");
    std::shared_ptr<MainScene> menu = open();
    // A window one row high over the four rows.
    node("achievementWindow")->setSize({1200.0f, 136.0f});
    auto box = std::dynamic_pointer_cast<tarn::DragBox>(node("achievementsDragbox"));
    ASSERT_TRUE(box);
    box->setRange({0.0f, -1000.0f}, {0.0f, 0.0f});
    const auto withBadges = [this] {
        std::string rows;
        for (const std::shared_ptr<Node>& row : node("achievementList")->getChildren()) {
            bool all = true;
            for (const char* name : {"earnedImage", "notEarnedImage"}) {
                for (const std::shared_ptr<Node>& image : row->findChildrenByName(name, true)) {
                    all = all && std::dynamic_pointer_cast<tarn::Image>(image)->getSourceFrame().getTexture();
                }
            }
            rows += all ? "x" : ".";
        }
        return rows;
    };
    draw();
    EXPECT_EQ(withBadges(), "....");
    tarn::VM::execute("pushAndSetState('achievements')");
    draw();
    EXPECT_EQ(withBadges(), "x...");
    // Half of the second row and half of the third.
    box->setOffset({0.0f, -204.0f});
    draw();
    EXPECT_EQ(withBadges(), "xxx.");
    box->setOffset({0.0f, 0.0f});
    draw();
    EXPECT_EQ(withBadges(), "xxx.");
}

TEST_F(MainSceneTest, AchievementRowsShowEachAchievementAndPayItsRewardOnce) {
    tarn::User* player = addPlayer("Ann");
    std::shared_ptr<MainScene> menu = open();
    std::vector<std::shared_ptr<Node>> rows = node("achievementList")->getChildren();
    ASSERT_EQ(rows.size(), 4u);
    const std::shared_ptr<Node>& row = rows[3];
    for (const std::shared_ptr<Node>& title : row->findChildrenByName("title", true)) {
        EXPECT_EQ(std::dynamic_pointer_cast<tarn::Text>(title)->getText(), "First 128");
    }
    EXPECT_EQ(std::dynamic_pointer_cast<tarn::Text>(row->findChild("description", true))->getText(),
              "Make a 128");
    std::vector<std::shared_ptr<Node>> rewards = row->findChildrenByName("reward", true);
    ASSERT_FALSE(rewards.empty());
    for (const std::shared_ptr<Node>& reward : rewards) {
        EXPECT_EQ(std::dynamic_pointer_cast<tarn::Text>(reward)->getText(), "250");
    }
    // The badges come when the list is first shown, not with the menu.
    const auto badges = [&row](bool loaded) {
        for (const char* name : {"earnedImage", "notEarnedImage"}) {
            for (const std::shared_ptr<Node>& image : row->findChildrenByName(name, true)) {
                EXPECT_EQ(static_cast<bool>(
                              std::dynamic_pointer_cast<tarn::Image>(image)->getSourceFrame().getTexture()),
                          loaded)
                    << name;
            }
        }
    };
    draw();
    badges(false);
    tarn::VM::execute("pushAndSetState('achievements')");
    draw();
    badges(true);
    EXPECT_EQ(
        std::dynamic_pointer_cast<tarn::DataSourceListener>(row->findChild("vc", false))->getDataSourceKey(),
        "@achievements.first128.state");
    EXPECT_EQ(std::dynamic_pointer_cast<tarn::DataSourceListener>(row->findChild("completion", true))
                  ->getDataSourceKey(),
              "@achievements.first128.completion");

    // Not earned yet: the click pays nothing; earned: it pays once.
    std::shared_ptr<tarn::Button> take = buttonIn(row);
    click(take);
    EXPECT_EQ(gold(), 0);
    achievements->getAchievement("first128")->setCompletion(100.0f);
    frame();
    click(take);
    click(take);
    EXPECT_EQ(player->getResourceCounter("gold").getAmount(), 250);
    frame();
    EXPECT_EQ(manager->getDataSource("@achievements.first128.state")->value, Value("rewarded"));
}

TEST_F(MainSceneTest, TheFirstPlayerFindsTheAchievementListFilledOnce) {
    std::shared_ptr<MainScene> menu = open();
    ASSERT_EQ(menu->getCurrentState(), "new_user");
    EXPECT_TRUE(node("achievementList")->getChildren().empty());
    for (const char* name : {"Ann", "Bo"}) {
        tarn::getDataSource("new_user_name")->setValue(Value(name));
        tarn::VM::execute("addUserPopup();setState('new_user')");
        tarn::VM::execute("addUser()");
        settle();
        EXPECT_EQ(node("achievementList")->getChildren().size(), achievements->achievements.size()) << name;
    }
}

TEST_F(MainSceneTest, TheAchievementListScrollsNoFurtherThanItsLastRow) {
    addPlayer("Ann");
    std::shared_ptr<MainScene> menu = open();
    auto box = std::dynamic_pointer_cast<tarn::DragBox>(node("achievementsDragbox"));
    ASSERT_TRUE(box);
    // Four rows of 136 fill less than the window's 720: the list has nowhere to scroll.
    ASSERT_EQ(node("achievementList")->getChildren().size(), 4u);
    box->setOffset({0.0f, -10000.0f});
    EXPECT_FLOAT_EQ(box->getOffset().y, 0.0f);

    // With more rows than the window holds, the last row comes up to the window's bottom edge.
    for (int more = 0; more < 4; ++more) {
        menu->syncAchievements();
    }
    box->setOffset({0.0f, -10000.0f});
    EXPECT_FLOAT_EQ(box->getOffset().y, 720.0f - 20 * 136.0f);
}

// The wheel, turned over the achievement list, moves it a row per notch, within the same range as a
// drag: from the first row at the top to the last row at the window's bottom edge.
TEST_F(MainSceneTest, TheWheelScrollsTheAchievementListARowPerNotch) {
    addPlayer("Ann");
    std::shared_ptr<MainScene> menu = open();
    for (int more = 0; more < 4; ++more) {
        menu->syncAchievements();
    }
    ASSERT_EQ(node("achievementList")->getChildren().size(), 20u);
    menu->keyDown(tarn::KEY_A);
    settle();
    auto box = std::dynamic_pointer_cast<tarn::DragBox>(node("achievementsDragbox"));
    ASSERT_TRUE(box);
    draw();
    menu->pointerMove({960.0f, 550.0f});
    const struct {
        float notches;
        float offset;
    } turns[] = {{-1, -136}, {-3, -544}, {-100, 720 - 20 * 136}, {2, 720 - 18 * 136}, {100, 0}};
    for (const auto& turn : turns) {
        SCOPED_TRACE(turn.notches);
        // Through the application, as the window hands it the wheel.
        app->scroll({0.0f, turn.notches});
        frame();
        EXPECT_FLOAT_EQ(box->getOffset().y, turn.offset);
    }
}

// A profile file may hold more players than the list's seven rows (a file made by hand): the list then
// scrolls, it opens with the selected player's row in view, and every row can be brought up by the
// wheel and pressed to choose that player.
TEST_F(MainSceneTest, APlayerListLongerThanItsWindowShowsTheSelectedRowAndScrollsToEveryOther) {
    const int count = 60;
    std::string players;
    for (int i = 1; i <= count; ++i) {
        players += "<dict><key>name</key><string>P" + std::to_string(i) + "</string></dict>";
    }
    tarn_test::writeBytes(usersFile(),
                          tarn_test::profileDocument("<dict><key>selected_user_name</key><string>P45</string>"
                                                     "<key>users</key><array>" +
                                                     players + "</array></dict>\n"));
    start();
    std::shared_ptr<MainScene> menu = open();
    settle();
    std::shared_ptr<Node> window = node("userWindow");
    std::shared_ptr<Node> list = node("userList");
    ASSERT_EQ(list->getChildren().size(), static_cast<size_t>(count));
    // Where a row stands on the screen, and whether the window shows it whole.
    auto placeOf = [&](int index) {
        draw();
        const std::shared_ptr<Node> row = list->getChildren().at(static_cast<size_t>(index));
        const glm::vec4 top = row->getWorldMatrix() * glm::vec4(0.0f, 0.0f, 0.0f, 1.0f);
        const glm::vec4 windowTop = window->getWorldMatrix() * glm::vec4(0.0f, 0.0f, 0.0f, 1.0f);
        const bool shown =
            top.y >= windowTop.y && top.y + row->getSize().y <= windowTop.y + window->getSize().y;
        return std::make_pair(glm::vec2(top.x + 264.0f, top.y + 32.0f), shown);
    };
    EXPECT_TRUE(placeOf(44).second) << "the selected player's row is in view";
    EXPECT_TRUE(rowMarks(list).at(44));

    const glm::vec2 overTheList{1608.0f, 564.0f};
    const struct {
        float notches;
        int row;
    } choices[] = {{-100, count - 1}, {100, 0}, {-6, 6 + 6}};
    for (const auto& choice : choices) {
        SCOPED_TRACE(choice.row);
        menu->pointerMove(overTheList);
        app->scroll({0.0f, choice.notches});
        frame();
        const auto [point, shown] = placeOf(choice.row);
        ASSERT_TRUE(shown);
        press(point);
        settle();
        EXPECT_EQ(manager->getSelectedUser(), manager->users.at(static_cast<size_t>(choice.row)));
        EXPECT_TRUE(rowMarks(list).at(static_cast<size_t>(choice.row)));
        EXPECT_TRUE(placeOf(choice.row).second) << "choosing a row leaves the list where it was";
    }
}

TEST_F(MainSceneTest, ScriptFunctionsActOnlyWhileAMenuIsTheScene) {
    addPlayer("Ann");
    std::shared_ptr<MainScene> menu = open();

    testing::internal::CaptureStdout();
    tarn::VM::execute("setBackground('2')");
    // A second call with the same name logs again but leaves the variants alone.
    node("background")->findChild("1", false)->setVisible(true);
    tarn::VM::execute("setBackground('2')");
    tarn::VM::execute("showLeaderboards()");
    tarn::VM::execute("openCrossPromo('nothing')");
    const std::string output = testing::internal::GetCapturedStdout();
    size_t lines = 0;
    for (size_t at = output.find("setting back: 2"); at != std::string::npos;
         at = output.find("setting back: 2", at + 1)) {
        ++lines;
    }
    EXPECT_EQ(lines, 2u);
    EXPECT_TRUE(node("background")->findChild("1", false)->isVisible());
    EXPECT_TRUE(node("background")->findChild("2", false)->isVisible());
    EXPECT_EQ(menu->getCurrentState(), "default");
    EXPECT_EQ(app->getScene(), menu);

    auto other = std::make_shared<OtherScene>(app.get());
    app->setScene(other);
    for (const char* script : {"setEpisode(1)", "refillLives()", "addUserPopup()", "startNextUnplayedLevel()",
                               "setBackground('3')", "playEndless(4)"}) {
        tarn::VM::execute(script);
        EXPECT_EQ(app->getScene(), other) << script;
        EXPECT_EQ(other->getCurrentState(), "default") << script;
        EXPECT_TRUE(other->getStateStack().empty()) << script;
    }
    EXPECT_EQ(menu->getSelectedEpisode(), nullptr);
    EXPECT_EQ(menu->getBackground(), "2");
}

TEST_F(MainSceneTest, FreePlayTakesOnlyTheBoardSizesItOffers) {
    addPlayer("Ann");
    std::shared_ptr<MainScene> menu = open();
    for (unsigned side : {0u, 1u, 2u, 7u, 16u, 4294967295u}) {
        SCOPED_TRACE(side);
        testing::internal::CaptureStdout();
        tarn::VM::execute("playEndless(" + std::to_string(side) + ")");
        const std::string output = testing::internal::GetCapturedStdout();
        EXPECT_NE(output.find("does not offer a board of side " + std::to_string(side)), std::string::npos)
            << output;
        EXPECT_EQ(app->getScene(), menu);
    }
    // The menu's free-play buttons ask for exactly the offered sizes.
    for (unsigned side : MainScene::endlessBoardSizes()) {
        EXPECT_TRUE(node("free" + std::to_string(side))) << side;
        EXPECT_TRUE(MainScene::isEndlessBoardSize(side));
    }
    // An offered size starts free play on a board of that side.
    tarn::VM::execute("playEndless(4)");
    auto game = std::dynamic_pointer_cast<GameScene>(app->getScene());
    ASSERT_TRUE(game);
    ASSERT_TRUE(game->getBoard());
    EXPECT_EQ(game->getBoard()->width, 4u);
    EXPECT_EQ(game->getBoard()->level, nullptr);
}

TEST_F(MainSceneTest, KeysOpenTheAchievementsAndGoBackAndTheDeveloperKeysNeedDeveloperMode) {
    struct Case {
        int key;
        const char* what;
        int64_t goldInDevMode;
        long long livesInDevMode;
        bool unlimitedInDevMode;
        const char* stateInDevMode;
    };
    // Each starts on the level selection, with 4 lives and no gold.
    const Case cases[] = {
        {tarn::KEY_ESCAPE, "Escape", 0, 4, false, "default"},
        {tarn::KEY_A, "A", 0, 4, false, "achievements"},
        {tarn::KEY_G, "G", 100, 4, false, "levels"},
        {tarn::KEY_L, "L", 0, 5, false, "levels"},
        {tarn::KEY_D, "D", 0, 3, false, "levels"},
        {tarn::KEY_U, "U", 0, 5, true, "levels"},
        {tarn::KEY_N, "N", 0, 4, false, "new_user"},
        {tarn::KEY_Q, "Q", 0, 4, false, "levels"},
    };
    for (bool devMode : {false, true}) {
        app = std::make_unique<MenuApp>();
        tarn::setApplication(app.get());
        tarn_test::writeBytes(folder.file("devmode.txt"), devMode ? "1" : "0");
        ASSERT_EQ(app->isDevMode(), devMode);
        for (const Case& each : cases) {
            SCOPED_TRACE(testing::Message() << each.what << (devMode ? " in developer mode" : ""));
            addPlayer(each.what);
            tarn::LifeManager::instance()->useLife();
            std::shared_ptr<MainScene> menu = open();
            menu->setEpisode(1, true);
            menu->keyDown(each.key);
            frame();
            const bool developerKey = each.key != tarn::KEY_ESCAPE && each.key != tarn::KEY_A;
            const bool acts = devMode || !developerKey;
            EXPECT_EQ(gold(), acts ? each.goldInDevMode : 0);
            EXPECT_EQ(lives(), acts ? each.livesInDevMode : 4);
            EXPECT_EQ(tarn::LifeManager::instance()->unlimited, acts && each.unlimitedInDevMode);
            EXPECT_EQ(menu->getCurrentState(), acts ? each.stateInDevMode : "levels");
            tarn::LifeManager::instance()->setUnlimited(false);
        }
    }
}

// Escape on the map is the way out of a full screen: it asks first. Escape on the question, or its
// Stay, goes back to the map; only its Quit ends the game. Both buttons are pressed where they are drawn.
TEST_F(MainSceneTest, EscapeOnTheMapAsksWhetherToQuitAndOnlyQuitEndsTheGame) {
    addPlayer("Ann");
    std::shared_ptr<MainScene> menu = open();
    settle();
    const auto centre = [this](const char* name) {
        std::shared_ptr<Node> button = node(name);
        const glm::vec3 size = button->getSize();
        return glm::vec2(button->getWorldMatrix() * glm::vec4(size.x / 2.0f, size.y / 2.0f, 0.0f, 1.0f));
    };
    struct Case {
        const char* answer;
        std::function<void()> give;
        bool ends;
    };
    const Case cases[] = {
        {"Escape", [menu] { menu->keyDown(tarn::KEY_ESCAPE); }, false},
        {"Stay", [&] { press(centre("quitStay")); }, false},
        {"Quit", [&] { press(centre("quitOk")); }, true},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.answer);
        menu->keyDown(tarn::KEY_ESCAPE);
        settle();
        ASSERT_EQ(menu->getCurrentState(), "quit");
        EXPECT_TRUE(node("quitPopup")->isVisible());
        EXPECT_TRUE(node("map")->isVisible());
        each.give();
        settle();
        EXPECT_EQ(app->isExitRequested(), each.ends);
        if (!each.ends) {
            EXPECT_EQ(menu->getCurrentState(), "default");
            EXPECT_FALSE(node("quitPopup")->isVisible());
            EXPECT_TRUE(menu->getStateStack().empty());
        }
    }
}

TEST_F(MainSceneTest, AfterTheFirstPlayerIsAddedTheKeysReachTheMenu) {
    std::shared_ptr<MainScene> menu = open();
    ASSERT_EQ(menu->getCurrentState(), "new_user");
    tarn::getDataSource("new_user_name")->setValue(Value("Ann"));
    tarn::VM::execute("addUser()");
    settle();
    ASSERT_EQ(menu->getCurrentState(), "default");
    menu->keyDown(tarn::KEY_A);
    frame();
    EXPECT_EQ(menu->getCurrentState(), "achievements");
}

TEST_F(MainSceneTest, TheMenusListenerForTheChangeOfPlayerGoesWithTheMenu) {
    // No lives manager here: the menu's listener is the only one on the change of player. The lives
    // manager of the process (made by an earlier test) follows the current players at its timer's
    // ticks, and one that came before the menu's listener would end the delivery: no frame runs the
    // timer until the menu listens.
    manager->addUser("Ann");
    tarn::User* ann = manager->getSelectedUser();
    manager->addUser("Bo");
    tarn::User* bo = manager->getSelectedUser();
    deliver();
    win(1, {0, 1});
    std::shared_ptr<MainScene> menu = open();
    EXPECT_EQ(source("episode_1_completed_levels"), Value(2));
    manager->selectUser(ann);
    frame();
    EXPECT_EQ(source("episode_1_completed_levels"), Value(0));

    // Replaced by another screen, the menu goes, and so does what it listened with.
    std::weak_ptr<MainScene> weak = menu;
    menu.reset();
    app->setScene(std::make_shared<OtherScene>(app.get()));
    frame();
    ASSERT_TRUE(weak.expired());
    tarn::getDataSource("episode_1_completed_levels")->setValue(Value(-1));
    manager->selectUser(bo);
    frame();
    EXPECT_EQ(source("episode_1_completed_levels"), Value(-1));
}

TEST_F(MainSceneTest, PressingAPlayersRowBringsThatPlayersProgressAndLives) {
    tarn::User* ann = addPlayer("Ann");
    addPlayer("Bo");
    tarn::LifeManager::instance()->useLife();
    win(1, {0, 1});
    frame();
    std::shared_ptr<MainScene> menu = open();
    EXPECT_EQ(lives(), 4);
    EXPECT_EQ(source("episode_1_completed_levels"), Value(2));

    tarn::EventManager::instance().post(
        new tarn::MouseDownEvent(node("userList")->getChildren().at(0).get(), {1.0f, 1.0f}));
    frame();
    ASSERT_EQ(manager->getSelectedUser(), ann);
    EXPECT_EQ(source("episode_1_completed_levels"), Value(0));
    EXPECT_EQ(lives(), 5);
}

} // namespace
