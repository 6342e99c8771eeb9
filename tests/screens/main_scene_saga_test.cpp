/*
 * Drives the main menu through its saga map, its level selection and its life and gold pop-ups,
 * and compares nodes, data sources, the current state and the state stack with small tables of
 * cases. A test adds a player, records wins by episode number and zero-based level index, opens
 * the menu, and then acts through script calls, keys or clicks. Wins count for the player of the
 * moment, so the player is added before them. Where a change of panel has to finish before it is
 * looked at, settle() stands between the action and the check.
 */
#include "MainSceneFixture.h"

#include <gtest/gtest.h>

namespace main_scene_test {
namespace {

// An episode opens by the one just before it and nothing else: with episode 2 won but not 1, card
// 2 stays closed while card 3 is open. The challenge shows once an episode is won, even if it is
// not the first, and the map stops at the first episode not yet won, so that same player rests at
// stop 1. The achievement does not follow the share of levels: two wins of four give 10, not 50,
// and four give 100.
TEST_F(MainSceneTest, TheSagaMapOpensEachEpisodeOnceTheOneBeforeIsWon) {
    struct Case {
        // Doubles as the player's name, so a case starts with a player of its own and no wins from
        // the case before.
        const char* what;
        // Zero-based level indices for win(), while the episode numbers passed with them start at
        // 1.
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
        // Opened after the wins, so the map has to show them from the start, without a sync asked
        // for here.
        std::shared_ptr<MainScene> menu = open();
        // Cards and data sources are numbered from 1, the expected vectors from 0, hence n - 1
        // below.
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
        // A stop and its background variant share one name, so the stop number checks both.
        EXPECT_EQ(menu->getBackground(), std::to_string(each.currentStop));
    }
}

// A layout may hold more cards than there are episodes; syncEpisodes() has to hide the spare one
// and shorten the drag range. Stops lie 1440 apart: the third and last episode rests at -(3 - 1) *
// 1440 = -2880, the spare card at -4320.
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
    // Widened on purpose to reach the fourth stop. Without this the drag check at the end could
    // pass even if syncEpisodes() left the range alone.
    box->setRange({-4320.0f, 0.0f}, {0.0f, 0.0f});
    // Called by hand, because the card joined the list after the menu had opened.
    menu->syncEpisodes();

    EXPECT_FALSE(extra->isVisible());
    // Nor does it come back with the map after the level selection.
    menu->setEpisode(1, true);
    // Escape leaves the level selection and shows the map again, the moment at which a hidden card
    // could be made visible along with its parent.
    menu->keyDown(tarn::KEY_ESCAPE);
    settle();
    EXPECT_FALSE(extra->isVisible());
    for (const char* card : {"eb1", "eb2", "eb3"}) {
        EXPECT_TRUE(node("episodeList")->findChild(card, false)->isVisible()) << card;
    }
    // Dragged as far as it goes, the map rests on the last episode's card.
    box->setOffset({-5000.0f, 0.0f});
    // -5000 lies beyond both the old limit of -4320 and the new one, so the value tells which of
    // the two is in force.
    EXPECT_FLOAT_EQ(box->getOffset().x, -2880.0f);
    box->setOffset({500.0f, 0.0f});
    EXPECT_FLOAT_EQ(box->getOffset().x, 0.0f);
}

// Guards the state of single nodes against the hiding and showing of whole panels: a trip that
// switched every child back on would open card 3, and one that left them off would close card 2 or
// the user buttons.
TEST_F(MainSceneTest, WhatTheMapShowsForThePlayerOutlastsATripToAnotherPanel) {
    for (const char* name : {"Ann", "Bo", "Cy", "Di", "Ed", "Flo", "Gus"}) {
        addPlayer(name);
    }
    win(1, {0, 1, 2, 3});
    std::shared_ptr<MainScene> menu = open();
    // Run before the trips and after each one, so the same expectations hold throughout. Card 2
    // must be open and card 3 closed, which catches a reset in either direction.
    auto expectTheMapOfThisPlayer = [&] {
        EXPECT_TRUE(node("challenge")->isVisible());
        EXPECT_TRUE(node("episodeList")->findChild("eb2", false)->findChild("button", false)->isEnabled());
        EXPECT_FALSE(node("episodeList")->findChild("eb3", false)->findChild("button", false)->isEnabled());
        // Seven players fill the list; "Add player" stays usable, to say so.
        EXPECT_TRUE(node("addUserButton")->isEnabled());
        EXPECT_TRUE(node("deleteUserButton")->isEnabled());
    };
    // Checked once before any trip, so that a failure in opening the menu is not taken for one in
    // coming back.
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
        // The checks that follow make sense only on the map, so a trip that ends elsewhere stops
        // the test here.
        ASSERT_EQ(menu->getCurrentState(), "default");
        expectTheMapOfThisPlayer();
    }
}

// A level is open if it is won or the one before it is. With indices 0 and 2 won, Two opens
// through One and Four through Three, so two levels are marked "Play" at once, and the gap at Two
// does not close what follows it.
TEST_F(MainSceneTest, LevelButtonsMarkWonLevelsAndTheNextOnesToPlay) {
    addPlayer("Ann");
    win(1, {0, 2});
    std::shared_ptr<MainScene> menu = open();
    menu->setEpisode(1, true);
    EXPECT_EQ(menu->getCurrentState(), "levels");
    // The map's state is pushed before the change, which is what lets Escape return to it.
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
    // The loop indexes the buttons and the table by the same i, so a different count has to stop
    // the test first.
    ASSERT_EQ(buttons.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(expected[i].name);
        std::shared_ptr<tarn::Button> button = buttonIn(buttons[i]);
        ASSERT_TRUE(button);
        EXPECT_EQ(button->isEnabled(), expected[i].enabled);
        char face[16];
        // The mask keeps the low three bytes and the leading FF is fixed text, so the top byte of
        // the colour plays no part: low bytes 3DB5A8 print as FF3DB5A8. Eight characters and the
        // terminator fit the 16 bytes.
        std::snprintf(face, sizeof face, "FF%06X",
                      button->findChild("default", false)->findChild("face", false)->getColor().value &
                          0xFFFFFFu);
        EXPECT_STREQ(face, expected[i].face);
        const std::map<std::string, std::string> shown = {
            {"label", expected[i].name}, {"number", expected[i].number}, {"status", expected[i].status}};
        for (const std::shared_ptr<Node>& text : buttons[i]->findChildrenByType(typeid(tarn::Text), true)) {
            // at() throws for a name the table lacks, so that is ruled out first. A text node
            // added to the button's layout needs an entry in the table above.
            ASSERT_EQ(shown.count(text->getName()), 1u) << text->getName();
            EXPECT_EQ(std::dynamic_pointer_cast<tarn::Text>(text)->getText(), shown.at(text->getName()));
        }
    }

    // Another episode replaces the buttons; after a level that is not won the next one is closed.
    menu->setEpisode(2, true);
    // Fetched again, since the vector still holds the buttons of episode 1.
    buttons = node("levelList")->getChildren();
    ASSERT_EQ(buttons.size(), 2u);
    EXPECT_TRUE(buttonIn(buttons[0])->isEnabled());
    EXPECT_FALSE(buttonIn(buttons[1])->isEnabled());
    EXPECT_EQ(std::dynamic_pointer_cast<tarn::Text>(buttons[1]->findChild("status", true))->getText(),
              "Locked");
    // Choosing an episode from the level selection pushes that state too, so "levels" now lies
    // above "default".
    EXPECT_EQ(menu->getStateStack(), (std::vector<std::string>{"default", "levels"}));
}

// Numbers run from 1 to 3 here. 0 and 4 lie just outside; 0 would also wrap if 1 were taken from
// it as unsigned, and 4294967295 would wrap to 0 if 1 were added. The log has to name the number
// as it was given, and the open episode, its buttons and the stack have to stay.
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

// Five lives are the full count: four used leave one and the level starts, five leave none and the
// shop opens instead. With lives switched off the same empty count does not matter.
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
        // Read just before the click, so the comparison at the end covers only what the click did.
        const long long livesBefore = lives();
        click(buttonIn(node("levelList")->getChildren().at(0)));
        EXPECT_EQ(std::dynamic_pointer_cast<GameScene>(app->getScene()) != nullptr, each.starts);
        if (!each.starts) {
            EXPECT_EQ(app->getScene(), menu);
            EXPECT_EQ(menu->getCurrentState(), "life_shop");
            EXPECT_EQ(menu->getStateStack(), (std::vector<std::string>{"default", "levels"}));
        }
        // Starting a level takes no life, and neither does being turned away.
        EXPECT_EQ(lives(), livesBefore);
    }
}

TEST_F(MainSceneTest, TheMapCountsLivesOnlyWhenTheyAreUsed) {
    for (bool livesOn : {false, true}) {
        SCOPED_TRACE(livesOn ? "lives on" : "lives off");
        livesEnabled = livesOn;
        // From the first start's name question to the map, as well as straight to the map.
        std::shared_ptr<MainScene> menu = open();
        // The first pass, with lives off, finds no player and goes through addUser(); the second
        // finds Ann and opens on the map directly.
        if (manager->getUsers().empty()) {
            // The script function takes no argument: the name has to be in this data source before
            // the call.
            tarn::getDataSource("new_user_name")->setValue(Value("Ann"));
            tarn::VM::execute("addUser()");
        }
        settle();
        ASSERT_EQ(menu->getCurrentState(), "default");
        EXPECT_EQ(node("status")->findChild("lives", false)->isVisible(), livesOn);
        // The gold counter does not depend on the lives switch, so a status bar hidden as a whole
        // would not pass for hidden lives.
        EXPECT_TRUE(node("status")->findChild("gold", false)->isVisible());
    }
}

// A level file with a value of the wrong kind: its button and the script refuse it with a line naming
// the file and a word to the player, whose Close (or Return) leaves them on the level selection.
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
    // Put at the front, the damaged level is both the first button and the first level not won, so
    // both ways of starting meet it. The episode now points at a local of this test: until the
    // erase below, use EXPECT and not ASSERT, which would return early and leave that pointer
    // behind.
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
    // Gathers the output of both cases, because the line about the damaged key comes with only one
    // of them.
    std::string all;
    for (const Case& each : cases) {
        SCOPED_TRACE(each.what);
        testing::internal::CaptureStdout();
        each.start();
        frame();
        const std::string log = testing::internal::GetCapturedStdout();
        EXPECT_EQ(app->getScene(), menu);
        settle();
        EXPECT_EQ(menu->getCurrentState(), "bad_level");
        EXPECT_TRUE(node("bad_levelPopup")->isVisible());
        EXPECT_EQ(source("refusedLevel").toString(), "0");
        menu->keyDown(tarn::KEY_RETURN);
        settle();
        EXPECT_EQ(menu->getCurrentState(), "levels");
        EXPECT_FALSE(node("bad_levelPopup")->isVisible());
        EXPECT_NE(log.find("MainScene: level 0 (" + path + ") cannot be played"), std::string::npos) << log;
        // The refusal has to end inside the script function, not surface as an error of the script
        // that called it.
        EXPECT_EQ(log.find("Script error"), std::string::npos) << log;
        all += log;
    }
    // Read once, when it was first asked for: the line names the file and the key.
    EXPECT_NE(all.find("Level " + path + ": \"movesLimit\" is STRING 'thirty'"), std::string::npos) << all;
    // The episode lets go of the level before the local object is destroyed.
    first->levels.erase(first->levels.begin());
}

// Walks through the checks in turn: no episode selected, the selected episode won while others are
// not, and every level won. Only the last opens "all_complete"; the first two leave both scene and
// state alone.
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

    // These wins complete the remaining episodes while the menu is open, so the answer has to come
    // from the progress at the time of the call, not from when the menu opened.
    win(1, {2});
    win(2, {0, 1});
    tarn::VM::execute("startNextUnplayedLevel()");
    EXPECT_EQ(menu->getCurrentState(), "all_complete");
    EXPECT_EQ(menu->getStateStack(), (std::vector<std::string>{"default", "levels"}));
}

// A refill happens only with no life left and gold of at least 100. The limit is inclusive: 100
// pays and leaves 0, while 99 pays nothing and leads to the gold shop. With one life left, 500
// gold stay 500 and the count stays at 1.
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
        // A new player has no gold, so the amount added is the whole balance.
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
    // The price on which the amounts in the table rest; if it changes, the table has to change
    // with it.
    EXPECT_EQ(source("lifeManager.livesRefillPrice"), Value(100LL));
}

} // namespace
} // namespace main_scene_test
