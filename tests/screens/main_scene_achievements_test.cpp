#include "MainSceneFixture.h"

#include <gtest/gtest.h>

namespace main_scene_test {
namespace {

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
        EXPECT_EQ(std::dynamic_pointer_cast<tarn::Text>(reward)->getText(), "250 gold");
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

// A row says how far the player is as a count out of the target over the bar's track, its numbers
// written as the titles write theirs; one without a target says no count. The achievements for levels
// won count the player's wins, an episode's its levels won out of all of its levels. The counts follow
// the selected player. The reward reads as one phrase.
TEST_F(MainSceneTest, ACountedAchievementSaysItsCountOutOfItsTarget) {
    tarn_test::TempFolder folder;
    const std::string definitions = folder.file("achievements.plist");
    auto definition = [](const char* id, const char* count) {
        std::string entry = std::string("<dict><key>ID</key><string>") + id +
                            "</string><key>title</key><string>" + id +
                            "</string><key>reward</key><integer>200</integer>";
        if (count) {
            entry += std::string("<key>count</key><integer>") + count + "</integer>";
        }
        return entry + "</dict>";
    };
    const char* const ids[] = {"crates",     "100kscore", "first",   "starter",
                               "apprentice", "episode1",  "episode2"};
    tarn_test::writeBytes(
        definitions,
        tarn_test::plistDocument("<array>" + definition("crates", "50") + definition("100kscore", "100000") +
                                 definition("first", nullptr) + definition("starter", nullptr) +
                                 definition("apprentice", nullptr) + definition("episode1", nullptr) +
                                 definition("episode2", nullptr) + "</array>"));
    achievements.reset();
    achievements = std::make_unique<tarn::Achievements>(definitions);
    addPlayer("Bob");
    tarn::User* ann = addPlayer("Ann");
    tarn::Achievements::instance()->getAchievement("crates")->setCount(12);
    tarn::Achievements::instance()->getAchievement("100kscore")->setCount(1234);
    // 19 levels won: three of the four of the first episode (ids 1 to 4) and 16 the menu does not list.
    tarn::Value& results = ann->getOrCreate("levelResults", tarn::Value::DICT);
    for (int id : {1, 2, 3}) {
        results.set(Value(10LL), std::to_string(id));
    }
    for (int id = 101; id <= 116; ++id) {
        results.set(Value(10LL), std::to_string(id));
    }
    std::shared_ptr<MainScene> menu = open();
    const auto counts = [this] {
        std::vector<std::string> shown;
        for (const std::shared_ptr<Node>& row : node("achievementList")->getChildren()) {
            auto found = std::dynamic_pointer_cast<tarn::Text>(row->findChild("count", true));
            shown.push_back(found ? found->getText() : std::string("(none)"));
        }
        return shown;
    };
    const std::vector<std::shared_ptr<Node>> rows = node("achievementList")->getChildren();
    // The file's come first; the menu's episode checks add records of their own after them.
    ASSERT_GE(rows.size(), std::size(ids));
    std::vector<std::string> shown = counts();
    shown.resize(std::size(ids));
    EXPECT_EQ(shown, (std::vector<std::string>{"12 / 50", "1,234 / 100,000", "", "1 / 1", "19 / 20", "3 / 4",
                                               "0 / 2"}));
    auto reward = std::dynamic_pointer_cast<tarn::Text>(rows[0]->findChild("reward", true));
    EXPECT_EQ(reward ? reward->getText() : "", "200 gold");
    EXPECT_TRUE(rows[0]->findChild("completionTrack", true));

    // Another player chosen on the open menu: the counts are Bob's.
    ASSERT_EQ(manager->getUsers().front()->name, "Bob");
    manager->selectUser(manager->getUsers().front());
    frame();
    shown = counts();
    shown.resize(std::size(ids));
    EXPECT_EQ(shown,
              (std::vector<std::string>{"0 / 50", "0 / 100,000", "", "0 / 1", "0 / 20", "0 / 4", "0 / 2"}));
}

} // namespace
} // namespace main_scene_test
