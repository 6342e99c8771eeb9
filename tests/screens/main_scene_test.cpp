/*
 * Checks the main menu as a whole: that its layout loads completely, that panels, pop-ups,
 * settings, keys and script functions act in the right state, and that a menu goes away properly
 * once another scene replaces it. Tests open the menu through the fixture and act by script, key
 * or a press at a drawn position, then read the application's scene and the menu's state and
 * stack. Ownership matters in several of them: the application holds the current scene, a test's
 * own pointer keeps a replaced menu alive, and frame() lets a replaced one go.
 */
#include "MainSceneFixture.h"

#include <gtest/gtest.h>

namespace main_scene_test {
namespace {

// Finds missing files through the log: with output captured, the menu is opened, taken through its
// panels and pop-ups and drawn in each, and the text is then searched for the two loading errors.
// The nodes asked for afterwards are those that the menu and the other tests look up by name.
TEST_F(MainSceneTest, ReadsEveryFileOfItsLayoutPanelsAndPopups) {
    // Read afresh: a file another test found missing is told only once.
    forgetPicturesAndDocuments();
    // Capture starts before the menu is opened, since the layout is read during that call.
    testing::internal::CaptureStdout();
    addPlayer("Ann");
    std::shared_ptr<MainScene> menu = open();
    menu->setEpisode(1, true);
    settle();
    // Drawing is part of the check: a picture that is fetched only when it is drawn would
    // otherwise not be asked for.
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
        // The next line dereferences this node, so a missing card ends the test instead of
        // crashing it.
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
    // The list holds one entry for each achievement, so the layout needs no fixed number of them.
    EXPECT_EQ(node("achievementList")->getChildren().size(), achievements->achievements.size());
}

// For each state, exactly one of the six panels may be visible, and after popping none of them,
// with the map showing again. All six are looked at each time, so a panel left over from an
// earlier state is caught as well.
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
        // setState() alone keeps no way back. The current state has to be pushed first for
        // popState() to return to it.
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

// One press has to reach three places: the setting's data source, the check mark drawn for it, and
// the value stored with the selected player.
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
        // Read, not assumed, because the settings need not start with the same value; the checks
        // ask only that the press turns it over.
        const bool before = manager->getDataSource(box.setting)->value.asBool();
        std::shared_ptr<Node> checkBox = node(box.node);
        ASSERT_TRUE(std::dynamic_pointer_cast<tarn::CheckBox>(checkBox));
        EXPECT_EQ(checkBox->findChild("mark", false)->isVisible(), before);
        // Pressed on its label, which lies under the box's width.
        const glm::vec2 label = checkBox->getWorldMatrix() * glm::vec4(200.0f, 28.0f, 0.0f, 1.0f);
        // The point goes through the node's world matrix, so the press follows the box wherever
        // the layout puts it.
        press(label);
        frame();
        EXPECT_EQ(manager->getDataSource(box.setting)->value.asBool(), !before);
        EXPECT_EQ(checkBox->findChild("mark", false)->isVisible(), !before);
        // The player's own key is the setting without its prefix: "@settings." has ten characters,
        // so "@settings.mute_music" becomes "mute_music".
        EXPECT_EQ(manager->getSelectedUser()
                      ->getValue(std::string(box.setting).substr(std::string("@settings.").size()))
                      .asBool(),
                  !before);
    }
}

// Starting a level replaces the scene while the old menu's handler, or a script function using
// that menu, is still running. The application must therefore keep the old menu until the next
// frame; destroying it at once would leave the running code with a dead object.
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
            // This pointer ends with the block, so that afterwards the test itself does not keep
            // the menu alive and the weak pointer shows what the application does.
            std::shared_ptr<MainScene> menu = open();
            menu->setEpisode(1, true);
            weak = menu;
        }
        each.replace();
        ASSERT_TRUE(std::dynamic_pointer_cast<GameScene>(app->getScene()));
        // Still alive straight after the change of scene; the frame that follows is what releases
        // it.
        EXPECT_FALSE(weak.expired());
        frame();
        EXPECT_TRUE(weak.expired());
    }
}

// The script functions stay registered when the scene changes, so each has to find out whether the
// current scene is a menu. The first half shows them working on one, the second calls them over
// another scene, where neither that scene nor the menu held by the test may change.
TEST_F(MainSceneTest, ScriptFunctionsActOnlyWhileAMenuIsTheScene) {
    addPlayer("Ann");
    std::shared_ptr<MainScene> menu = open();

    testing::internal::CaptureStdout();
    tarn::VM::execute("setBackground('2')");
    // A second call with the same name logs again but leaves the variants alone.
    node("background")->findChild("1", false)->setVisible(true);
    // Variant 1 was just shown by hand as a marker: switching the variants again would hide it, so
    // its being visible below proves that this call left them alone.
    tarn::VM::execute("setBackground('2')");
    tarn::VM::execute("showLeaderboards()");
    tarn::VM::execute("openCrossPromo('nothing')");
    const std::string output = testing::internal::GetCapturedStdout();
    size_t lines = 0;
    // Counts the matches by searching on from one character past the last one; a single find()
    // could not tell one log line from two.
    for (size_t at = output.find("setting back: 2"); at != std::string::npos;
         at = output.find("setting back: 2", at + 1)) {
        ++lines;
    }
    EXPECT_EQ(lines, 2u);
    EXPECT_TRUE(node("background")->findChild("1", false)->isVisible());
    EXPECT_TRUE(node("background")->findChild("2", false)->isVisible());
    EXPECT_EQ(menu->getCurrentState(), "default");
    EXPECT_EQ(app->getScene(), menu);

    // The test keeps its pointer to the menu, so the replaced menu can still be examined at the
    // end.
    auto other = std::make_shared<OtherScene>(app.get());
    app->setScene(other);
    // The arguments are ones a menu would accept, such as episode 1 and side 4, so it is the scene
    // and not the value that makes the calls do nothing.
    for (const char* script : {"setEpisode(1)", "refillLives()", "addUserPopup()", "startNextUnplayedLevel()",
                               "setBackground('3')", "playEndless(4)"}) {
        tarn::VM::execute(script);
        EXPECT_EQ(app->getScene(), other) << script;
        EXPECT_EQ(other->getCurrentState(), "default") << script;
        EXPECT_TRUE(other->getStateStack().empty()) << script;
    }
    // The earlier menu was not reached either: no episode is selected, and its background is still
    // "2", not the "3" asked for over the other scene.
    EXPECT_EQ(menu->getSelectedEpisode(), nullptr);
    EXPECT_EQ(menu->getBackground(), "2");
}

// A script can pass any number, so the size is checked before a board is made. The refused sizes
// come first, while the menu is still the scene, because the accepted one at the end replaces it
// with a game.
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
        // Buttons are found by name, "free" followed by the side, so a size added to the list
        // needs a button of that name in the layout.
        EXPECT_TRUE(node("free" + std::to_string(side))) << side;
        EXPECT_TRUE(MainScene::isEndlessBoardSize(side));
    }
    // An offered size starts free play on a board of that side.
    tarn::VM::execute("playEndless(4)");
    // Side 4 has to arrive as the board's width, and the null level is what tells free play from a
    // level of an episode.
    auto game = std::dynamic_pointer_cast<GameScene>(app->getScene());
    ASSERT_TRUE(game);
    ASSERT_TRUE(game->getBoard());
    EXPECT_EQ(game->getBoard()->width, 4u);
    EXPECT_EQ(game->getBoard()->level, nullptr);
}

// The table holds the results with developer mode on. With it off, only Escape and A still act;
// the other keys must leave the starting values: no gold, 4 lives and the level selection. Q
// changes none of these values in either mode.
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
        // A new application for each mode, and the file is written before the mode is asked for.
        // The ASSERT makes sure that the mode really took hold, since every expectation below
        // depends on it.
        app = std::make_unique<MenuApp>();
        tarn::setApplication(app.get());
        tarn_test::writeBytes(folder.file("devmode.txt"), devMode ? "1" : "0");
        ASSERT_EQ(app->isDevMode(), devMode);
        for (const Case& each : cases) {
            SCOPED_TRACE(testing::Message() << each.what << (devMode ? " in developer mode" : ""));
            addPlayer(each.what);
            // Takes the count from 5 to 4, which leaves room both ways: L can raise it to 5 and D
            // can lower it to 3.
            tarn::LifeManager::instance()->useLife();
            std::shared_ptr<MainScene> menu = open();
            menu->setEpisode(1, true);
            menu->keyDown(each.key);
            frame();
            const bool developerKey = each.key != tarn::KEY_ESCAPE && each.key != tarn::KEY_A;
            // A key acts if the mode is on or if it is not a developer key; otherwise the starting
            // values are expected in place of the table's.
            const bool acts = devMode || !developerKey;
            EXPECT_EQ(gold(), acts ? each.goldInDevMode : 0);
            EXPECT_EQ(lives(), acts ? each.livesInDevMode : 4);
            EXPECT_EQ(tarn::LifeManager::instance()->unlimited, acts && each.unlimitedInDevMode);
            EXPECT_EQ(menu->getCurrentState(), acts ? each.stateInDevMode : "levels");
            // The lives manager is shared by all cases, so what U switched on has to be undone
            // before the next one.
            tarn::LifeManager::instance()->setUnlimited(false);
        }
    }
}

// Escape on the map, or its Quit button, is the way out of a full screen: it asks first. Escape,
// Return or Space on the question, or its Stay, goes back to the map; only its Quit ends the game. The
// buttons are pressed where they are drawn.
TEST_F(MainSceneTest, EscapeOrTheQuitButtonAsksWhetherToQuitAndOnlyQuitEndsTheGame) {
    addPlayer("Ann");
    std::shared_ptr<MainScene> menu = open();
    settle();
    const auto centre = [this](const char* name) {
        std::shared_ptr<Node> button = node(name);
        if (!button) {
            // Said by node(); a press off the screen then reaches nothing.
            return glm::vec2(-100.0f);
        }
        // Half the size in the node's own space, taken through the world matrix, gives the middle
        // of the button where it lies at that moment. This is why the presses below work it out
        // inside their lambdas: the pop-up's buttons are measured after it has settled.
        const glm::vec3 size = button->getSize();
        return glm::vec2(button->getWorldMatrix() * glm::vec4(size.x / 2.0f, size.y / 2.0f, 0.0f, 1.0f));
    };
    struct Case {
        const char* answer;
        std::function<void()> ask;
        std::function<void()> give;
        bool ends;
    };
    const auto escape = [menu] { menu->keyDown(tarn::KEY_ESCAPE); };
    const auto quitButton = [&] { press(centre("quitButton")); };
    // Quit has to stay the last row: those before it expect that no exit has been requested of the
    // same application.
    const Case cases[] = {
        {"Escape", escape, [menu] { menu->keyDown(tarn::KEY_ESCAPE); }, false},
        {"Return", quitButton, [menu] { menu->keyDown(tarn::KEY_RETURN); }, false},
        {"Space", escape, [menu] { menu->keyDown(tarn::KEY_SPACE); }, false},
        {"Stay", quitButton, [&] { press(centre("quitStay")); }, false},
        {"Quit", quitButton, [&] { press(centre("quitOk")); }, true},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.answer);
        each.ask();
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

// The pop-ups of one button take Return (keypad Enter is the same key here) and Space with it, and the
// level selection Return with its main button, "Play next level".
TEST_F(MainSceneTest, APopupOfOneButtonAndTheLevelSelectionTakeReturnAndSpace) {
    struct Case {
        const char* name;
        const char* open;
        const char* opened;
        int key;
        const char* after;
        // The key started a game.
        bool plays;
    };
    const Case cases[] = {
        {"every level won, Return", "pushAndSetState('all_complete')", "all_complete", tarn::KEY_RETURN,
         "default", false},
        {"every level won, Space", "pushAndSetState('all_complete')", "all_complete", tarn::KEY_SPACE,
         "default", false},
        {"not enough gold, Return", "pushAndSetState('gold_shop')", "gold_shop", tarn::KEY_RETURN, "default",
         false},
        {"level selection, Return", "setEpisode(1)", "levels", tarn::KEY_RETURN, "", true},
    };
    // Lives are not the question here: the level starts whatever lives an earlier test left.
    livesEnabled = false;
    addPlayer("Ann");
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        // A new menu for each row, so none begins in the state the row before left.
        std::shared_ptr<MainScene> menu = open();
        tarn::VM::execute(each.open);
        settle();
        ASSERT_EQ(menu->getCurrentState(), each.opened);
        // Sent to the application and not straight to the menu, so the path by which a key reaches
        // the current scene is tested too.
        app->keyDown(each.key);
        settle();
        if (each.plays) {
            auto game = std::dynamic_pointer_cast<GameScene>(app->getScene());
            ASSERT_TRUE(game) << menu->getCurrentState();
            // Ann has won nothing, so the next level to play is the first of the episode.
            EXPECT_EQ(game->getLevel(), episodeByNumber(1)->levels.front());
        } else {
            EXPECT_EQ(menu->getCurrentState(), each.after);
            EXPECT_TRUE(menu->getStateStack().empty());
        }
    }
}

// The completed count shows whose progress the menu displays: 2 for Bo, 0 for Ann. While the menu
// lives, selecting Ann has to bring the count to 0; once it is gone, selecting Bo must not write
// to the data source.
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
    // Bo was added last and is the selected player, so these two wins are his.
    win(1, {0, 1});
    std::shared_ptr<MainScene> menu = open();
    EXPECT_EQ(source("episode_1_completed_levels"), Value(2));
    manager->selectUser(ann);
    frame();
    EXPECT_EQ(source("episode_1_completed_levels"), Value(0));

    // Replaced by another screen, the menu goes, and so does what it listened with.
    std::weak_ptr<MainScene> weak = menu;
    // The test's own pointer goes first. The application's goes with the new scene and the frame
    // after it, and only then can the weak pointer expire.
    menu.reset();
    app->setScene(std::make_shared<OtherScene>(app.get()));
    frame();
    ASSERT_TRUE(weak.expired());
    // -1 is a number no count can give. A listener still at work would overwrite it with Bo's 2,
    // so finding it unchanged shows that nothing listens any more.
    tarn::getDataSource("episode_1_completed_levels")->setValue(Value(-1));
    manager->selectUser(bo);
    frame();
    EXPECT_EQ(source("episode_1_completed_levels"), Value(-1));
}

} // namespace
} // namespace main_scene_test
