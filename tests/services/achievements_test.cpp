/*
 * Drives the achievement service from small property lists and compares three views of one change:
 * what the Achievement returns, what stands in the selected player's profile and what the
 * "@achievements." data sources publish. A test starts the user manager, builds the service over a
 * definition file and then selects a player, in that order. From there it changes counts or
 * completions and takes rewards, while a storage hook counts the saves. The earned callback is
 * static and outlives a test body, so the fixture clears it before the service and the base
 * fixture are taken down.
 */
#include "services/Achievements.h"

#include "services/ProfileFixture.h"

#include "core/ByteBuffer.h"
#include "core/DataSource.h"
#include "core/Value.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using tarn::Achievement;
using tarn::Achievements;
using tarn::User;
using tarn::UserManager;
using tarn::Value;
using tarn_test::writeBytes;

// "tenCrates" is counted to 10, "third" to 3, "firstWin" has no count; "tenCrates" pays 50.
const char* const kDefinitions = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0">
<array>
  <dict>
    <key>ID</key><string>tenCrates</string>
    <key>title</key><string>Crate mover</string>
    <key>description</key><string>Move ten crates</string>
    <key>earnedDescription</key><string>Moved ten crates</string>
    <key>reward</key><integer>50</integer>
    <key>count</key><integer>10</integer>
  </dict>
  <dict>
    <key>ID</key><string>third</string>
    <key>reward</key><integer>5</integer>
    <key>count</key><integer>3</integer>
  </dict>
  <dict>
    <key>ID</key><string>firstWin</string>
    <key>title</key><string>First win</string>
    <key>reward</key><integer>20</integer>
  </dict>
</array>
</plist>)";

class AchievementsTest : public tarn_test::ProfileTest {
protected:
    // The callback goes first because a test may have given it a lambda that refers to a local
    // vector, which no longer exists when this runs. The service goes before the base fixture's
    // own teardown.
    void TearDown() override {
        Achievements::setEarnedCallback({});
        achievements.reset();
        ProfileTest::TearDown();
    }

    // The service over a definition file with that text.
    Achievements& define(const std::string& text) {
        const std::string path = folder.file("achievements.plist");
        writeBytes(path, text);
        // The old service is destroyed before the new one is built. Assigning alone would
        // construct the new one first, and for a moment two services would exist side by side.
        achievements.reset();
        achievements = std::make_unique<Achievements>(path);
        return *achievements;
    }

    // A manager with one new selected player, saves counted from then on, and the service over
    // kDefinitions.
    Achievements& startWithPlayer() {
        start();
        // The service must exist before addUser, since adding a player without one makes the
        // process-wide service from data/.
        Achievements& service = define(kDefinitions);
        manager->addUser("Ann");
        // Hooked in only after addUser, so the saves that adding the player may cause are not
        // counted and a test's first change gives saves == 1.
        UserManager::setStorageHooks({}, [this](const tarn::ByteBuffer&) { ++saves; });
        return service;
    }

    // Reads the published value, which can differ from the profile's: completion is a percentage
    // in the profile and a fraction from 0 to 1 here.
    Value source(const std::string& key) { return manager->getDataSource("@achievements." + key)->value; }
    // Reads the selected player's map in the profile itself, past whatever the Achievement caches.
    // An id without an entry reads as nil.
    const Value& stored(const char* key, const std::string& id) {
        return manager->getSelectedUser()->getValue(key).get(id);
    }

    std::unique_ptr<Achievements> achievements;
    int saves = 0;
};

TEST_F(AchievementsTest, DefinitionsAreReadInFileOrderAndRepeatedIdsFindTheLaterRecord) {
    start();
    Achievements& service = define(R"(<plist version="1.0"><array>
      <dict><key>ID</key><string>a</string><key>title</key><string>First</string>
            <key>description</key><string>do it</string><key>earnedDescription</key><string>done</string>
            <key>reward</key><integer>7</integer><key>count</key><integer>4</integer></dict>
      <dict><key>ID</key><string>b</string><key>reward</key><integer>5000000000</integer></dict>
      <dict><key>ID</key><string>a</string><key>title</key><string>Second</string></dict>
    </array></plist>)");
    // Both records with id "a" stay in the list, so there are three. The test stops here if not,
    // because the lines below index into the list.
    ASSERT_EQ(service.achievements.size(), 3u);
    const Achievement& first = *service.achievements[0];
    EXPECT_EQ(first.title, "First");
    EXPECT_EQ(first.description, "do it");
    EXPECT_EQ(first.earnedDescription, "done");
    EXPECT_EQ(first.reward, 7);
    EXPECT_TRUE(first.hasCount);
    EXPECT_EQ(first.target, 4);
    // 5000000000 does not fit in 32 bits, so a reward has to be kept in a 64-bit integer from the
    // parser onwards.
    EXPECT_EQ(service.achievements[1]->reward, 5000000000LL);
    EXPECT_FALSE(service.achievements[1]->hasCount);
    // The list keeps the first "a" at index 0, but the lookup by id answers with the last record
    // read.
    EXPECT_EQ(service.getAchievement("a")->title, "Second");

    // Without a player every achievement shows as not earned.
    EXPECT_EQ(source("a.state"), Value("not_earned"));
    EXPECT_EQ(source("b.completion"), Value(0.0));
    EXPECT_EQ(source("has_rewards"), Value(false));

    // An unknown id gets an empty record at the end of the list.
    Achievement* unknown = service.getAchievement("later");
    // The lookup therefore changes the list: asking for an id that has no definition adds one.
    EXPECT_EQ(service.achievements.back(), unknown);
    EXPECT_EQ(unknown->reward, 0);
    EXPECT_FALSE(unknown->hasCount);
}

// Follows one counted achievement up to its target, past it and back, then one with an inexact
// percentage and one without a target.
TEST_F(AchievementsTest, CountsSetTheCompletionAndEarnTheAchievement) {
    Achievements& service = startWithPlayer();
    Achievement& crates = *service.getAchievement("tenCrates");

    crates.setCount(3);
    EXPECT_EQ(crates.getCount(), 3);
    // 3 of 10 is 30 percent. The profile stores 30.0, while the data source publishes 0.3.
    EXPECT_FLOAT_EQ(crates.getCompletion(), 30.0f);
    EXPECT_EQ(stored("achievementCompletions", "tenCrates"), Value(30.0));
    EXPECT_EQ(source("tenCrates.state"), Value("not_earned"));
    EXPECT_EQ(source("tenCrates.completion"), Value(0.3f));
    // Count and completion both changed, yet the profile is saved once.
    EXPECT_EQ(saves, 1);

    // A count never goes down through setCount.
    crates.setCount(2);
    EXPECT_EQ(crates.getCount(), 3);
    EXPECT_EQ(saves, 1);

    crates.addCount(7);
    // 3 + 7 = 10 reaches the target, so completion is 100 percent. The achievement is earned but
    // its reward is not taken, which makes it the one reward waiting.
    EXPECT_EQ(crates.getCount(), 10);
    EXPECT_EQ(source("tenCrates.state"), Value("earned"));
    EXPECT_EQ(source("tenCrates.completion"), Value(1.0));
    EXPECT_EQ(source("has_rewards"), Value(true));
    EXPECT_EQ(source("rewards_count"), Value(1));

    // Past the target the completion stays 100: the count is kept in memory, nothing is saved.
    crates.setCount(25);
    EXPECT_EQ(stored("achievementCounts", "tenCrates"), Value(25));
    EXPECT_FLOAT_EQ(crates.getCompletion(), 100.0f);
    EXPECT_EQ(saves, 2);

    // A negative delta lowers the count and takes the achievement back to not earned.
    crates.addCount(-20);
    // 25 - 20 = 5, half of the target. The result depends on the count having been kept at 25
    // above; a count capped at 10 would not end at 5.
    EXPECT_EQ(crates.getCount(), 5);
    EXPECT_EQ(source("tenCrates.state"), Value("not_earned"));
    EXPECT_EQ(source("has_rewards"), Value(false));
    EXPECT_EQ(source("rewards_count"), Value(0));

    // Fractions of a percent are kept as a float, widened when stored; the same float read back from
    // the profile is no change.
    Achievement& third = *service.getAchievement("third");
    third.setCount(1);
    // Compared exactly, not nearly: the service must arrive at the same float as 100.0f / 3.0f, or
    // the check for an unchanged value further down would see a difference.
    EXPECT_EQ(third.getCompletion(), 100.0f / 3.0f);
    // Widening the float gives about 33.33333206, which is not the double 100.0 / 3.0, so the
    // expected value has to be computed as a float first.
    EXPECT_EQ(stored("achievementCompletions", "third"), Value(static_cast<double>(100.0f / 3.0f)));
    EXPECT_NE(manager->profileDocument().size, 0u);
    const std::string document(reinterpret_cast<const char*>(manager->profileDocument().data),
                               manager->profileDocument().size);
    // With six decimals the widened float prints as 33.333332; a value computed in double would
    // print as 33.333333.
    EXPECT_NE(document.find("<real>33.333332</real>"), std::string::npos);
    const int before = saves;
    // Makes the service read the player's values again, so the next call compares against the
    // number from the profile and not against the one it had just computed.
    service.resync();
    third.setCompletion(100.0f / 3.0f);
    EXPECT_EQ(saves, before);

    // Without a target only the completion moves it.
    Achievement& win = *service.getAchievement("firstWin");
    win.setCount(5);
    win.addCount(5);
    // Both calls are ignored because "firstWin" defines no count, and no entry for it appears in
    // the profile either.
    EXPECT_EQ(win.getCount(), 0);
    EXPECT_TRUE(stored("achievementCounts", "firstWin").isNil());
    EXPECT_FLOAT_EQ(win.getCompletion(), 0.0f);
    win.setCompletion(100.0f);
    EXPECT_TRUE(win.isEarned());
    EXPECT_EQ(source("firstWin.state"), Value("earned"));
}

TEST_F(AchievementsTest, AnUnchangedCompletionNeitherSavesNorPublishes) {
    Achievements& service = startWithPlayer();
    Achievement& win = *service.getAchievement("firstWin");
    win.setCompletion(100.0f);
    EXPECT_EQ(saves, 1);
    // Overwrites the published state by hand. If the second setCompletion published anything,
    // "probe" would be replaced by "earned".
    manager->getDataSource("@achievements.firstWin.state")->setValue(Value("probe"));
    win.setCompletion(100.0f);
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(source("firstWin.state"), Value("probe"));

    // A completion that is not a number is never stored.
    win.setCompletion(std::numeric_limits<float>::quiet_NaN());
    // NaN is unequal to every number, itself included, so a comparison with the old value alone
    // would take it for a change. The stored 100.0 has to survive.
    EXPECT_EQ(stored("achievementCompletions", "firstWin"), Value(100.0));
    EXPECT_EQ(saves, 1);
}

TEST_F(AchievementsTest, RewardsArePaidOnceThroughTheResourceCounter) {
    Achievements& service = startWithPlayer();
    User& ann = *manager->getSelectedUser();
    // Starting from 7 shows that rewards are added to the amount: 7 + 50 = 57 after the crates and
    // 57 + 20 = 77 after the win.
    ann.getResourceCounter("gold").setAmount(7);
    Achievement& crates = *service.getAchievement("tenCrates");
    Achievement& win = *service.getAchievement("firstWin");
    win.setCompletion(100.0f);
    EXPECT_EQ(source("rewards_count"), Value(1));

    // Not earned yet: nothing is paid.
    crates.setCount(9);
    // 9 of 10 is 90 percent, so the call has no effect on the counter or on the list of taken
    // rewards.
    crates.takeReward("gold");
    EXPECT_EQ(ann.getResourceCounter("gold").getAmount(), 7);
    // Either form means that nothing was taken: the list may be absent or present and empty.
    EXPECT_TRUE(ann.getValue("achievementRewards").isNil() || ann.getValue("achievementRewards").size() == 0);

    crates.addCount(1);
    EXPECT_EQ(source("rewards_count"), Value(2));
    const int before = saves;
    crates.takeReward("gold");
    EXPECT_EQ(ann.getResourceCounter("gold").getAmount(), 57);
    EXPECT_EQ(manager->getDataSource("@resources.gold")->value, Value(57));
    ASSERT_EQ(ann.getValue("achievementRewards").size(), 1u);
    EXPECT_EQ(ann.getValue("achievementRewards").at(0), Value("tenCrates"));
    EXPECT_TRUE(crates.isRewarded());
    EXPECT_EQ(source("tenCrates.state"), Value("rewarded"));
    // Two rewards were waiting and one is taken, so "firstWin" still keeps has_rewards true.
    EXPECT_EQ(source("rewards_count"), Value(1));
    EXPECT_EQ(source("has_rewards"), Value(true));
    // Taking a reward touches both the counter and the list of taken ids, so the test asks only
    // for more saves than before and not for an exact number.
    EXPECT_GT(saves, before);

    // Taken once only, also after the player's values are read again.
    service.resync();
    crates.takeReward("gold");
    EXPECT_EQ(ann.getResourceCounter("gold").getAmount(), 57);
    EXPECT_EQ(ann.getValue("achievementRewards").size(), 1u);

    win.takeGoldReward();
    // takeGoldReward pays into the same "gold" counter that takeReward was given by name.
    EXPECT_EQ(ann.getResourceCounter("gold").getAmount(), 77);
    EXPECT_EQ(source("has_rewards"), Value(false));
    EXPECT_EQ(source("rewards_count"), Value(0));

    // Lowering a rewarded achievement shows it as not earned; its reward stays taken.
    crates.addCount(-5);
    // 10 - 5 = 5 is half the target. The id stays in "achievementRewards", so getting back to 10
    // shows "rewarded" at once and a further takeReward leaves the gold at 77.
    EXPECT_EQ(source("tenCrates.state"), Value("not_earned"));
    crates.addCount(5);
    EXPECT_EQ(source("tenCrates.state"), Value("rewarded"));
    crates.takeReward("gold");
    EXPECT_EQ(ann.getResourceCounter("gold").getAmount(), 77);
}

// The callback reports a publish and not the moment of earning, so a listener must cope with
// hearing the same id again.
TEST_F(AchievementsTest, EarnedCallbackHearsEveryPublishOfAnEarnedAchievement) {
    Achievements& service = startWithPlayer();
    std::vector<std::string> heard;
    Achievements::setEarnedCallback([&heard](const std::string& id) { heard.push_back(id); });
    service.getAchievement("third")->setCount(1);
    // 1 of 3 is published but not earned, so the callback stays silent.
    EXPECT_TRUE(heard.empty());
    service.getAchievement("firstWin")->setCompletion(100.0f);
    service.getAchievement("firstWin")->takeReward("gold");
    service.resync();
    // One call each for the completion, for taking the reward and for the resync.
    EXPECT_EQ(heard, (std::vector<std::string>{"firstWin", "firstWin", "firstWin"}));
}

// Ann has earned and taken "firstWin" and counted 4 crates; Bo has earned "tenCrates".
const char* const kTwoPlayersFile = R"(<plist version="1.0">
<dict>
  <key>selected_user_name</key><string>Ann</string>
  <key>users</key>
  <array>
    <dict>
      <key>name</key><string>Ann</string>
      <key>achievementCompletions</key>
      <dict><key>firstWin</key><real>100.000000</real><key>tenCrates</key><real>40.000000</real></dict>
      <key>achievementCounts</key><dict><key>tenCrates</key><integer>4</integer></dict>
      <key>achievementRewards</key><array><string>firstWin</string></array>
    </dict>
    <dict>
      <key>name</key><string>Bo</string>
      <key>achievementCompletions</key><dict><key>tenCrates</key><integer>100</integer></dict>
    </dict>
  </array>
</dict>
</plist>)";

TEST_F(AchievementsTest, AChangeOfPlayerShowsThatPlayersAchievements) {
    // The users file has to be in place before start(), which is when the manager reads it.
    writeBytes(usersFile(), kTwoPlayersFile);
    start();
    ASSERT_EQ(manager->getUsers().size(), 2u);
    Achievements& service = define(kDefinitions);
    Achievement& crates = *service.getAchievement("tenCrates");
    Achievement& win = *service.getAchievement("firstWin");

    struct Shown {
        const char* player;
        const char* cratesState;
        double cratesCompletion;
        long long cratesCount;
        const char* winState;
        long long waiting;
    };
    // Ann comes twice, so that values left over from Bo would show when she returns. Bo's
    // completion is stored as an integer and without a count: he is earned by the 100 alone, with
    // a count of 0. Cy is not in the file and is added on the way.
    const Shown shown[] = {
        {"Ann", "not_earned", 0.4, 4, "rewarded", 0},
        {"Bo", "earned", 1.0, 0, "not_earned", 1},
        {"Ann", "not_earned", 0.4, 4, "rewarded", 0},
        {"Cy", "not_earned", 0.0, 0, "not_earned", 0},
    };
    for (const Shown& expected : shown) {
        SCOPED_TRACE(expected.player);
        if (manager->getSelectedUser()->name != expected.player) {
            User* other = nullptr;
            for (User* user : manager->getUsers()) {
                if (user->name == expected.player) {
                    other = user;
                }
            }
            if (other) {
                manager->selectUser(other);
            } else {
                // addUser also selects the new player, which the checks below rely on.
                manager->addUser(expected.player);
            }
        }
        EXPECT_EQ(source("tenCrates.state"), Value(expected.cratesState));
        // Compared at float precision, because 0.4 as a float and 0.4 as a double are different
        // numbers.
        EXPECT_EQ(source("tenCrates.completion"), Value(static_cast<float>(expected.cratesCompletion)));
        EXPECT_EQ(crates.getCount(), expected.cratesCount);
        EXPECT_EQ(source("firstWin.state"), Value(expected.winState));
        EXPECT_EQ(source("rewards_count"), Value(expected.waiting));
        EXPECT_EQ(source("has_rewards"), Value(expected.waiting > 0));
    }

    // Deleting Cy selects Ann again, whose cached values are hers and not Cy's.
    manager->deleteSelectedUser();
    EXPECT_EQ(manager->getSelectedUser()->name, "Ann");
    EXPECT_TRUE(win.isRewarded());
    EXPECT_EQ(source("firstWin.state"), Value("rewarded"));

    // Progress after a change of player goes to the new player only.
    manager->selectUser(manager->getUsers()[1]);
    win.setCompletion(100.0f);
    win.takeReward("gold");
    // Bo had not earned "firstWin", so he is paid its 20. Ann's gold stays 0 and her list keeps
    // the one entry it had in the file.
    EXPECT_EQ(manager->getUsers()[1]->getResourceCounter("gold").getAmount(), 20);
    EXPECT_EQ(manager->getUsers()[0]->getResourceCounter("gold").getAmount(), 0);
    EXPECT_EQ(manager->getUsers()[0]->getValue("achievementRewards").size(), 1u);
}

// One bad record discards the whole file: in the second case a valid achievement comes first, and
// the list still ends up empty.
TEST_F(AchievementsTest, ADamagedDefinitionFileIsLoggedOnceAndGivesNoAchievements) {
    struct Case {
        const char* name;
        std::string text;
        // A piece of text that the single logged line must contain.
        const char* logged;
    };
    auto wrap = [](const std::string& body) { return "<plist version=\"1.0\">" + body + "</plist>"; };
    const Case cases[] = {
        {"root is a dictionary", wrap("<dict><key>ID</key><string>a</string></dict>"), "not ARRAY"},
        {"element is a string",
         wrap("<array><dict><key>ID</key><string>a</string></dict><string>b</string></array>"),
         "achievement 2 is STRING"},
        {"no id", wrap("<array><dict><key>reward</key><integer>5</integer></dict></array>"), "no \"ID\""},
        {"reward is text",
         wrap("<array><dict><key>ID</key><string>a</string><key>reward</key><string>lots</string></dict></"
              "array>"),
         "\"reward\" is STRING"},
        {"reward is a dictionary",
         wrap("<array><dict><key>ID</key><string>a</string><key>reward</key><dict/></dict></array>"),
         "\"reward\" is DICT"},
        {"count is text",
         wrap(
             "<array><dict><key>ID</key><string>a</string><key>count</key><string>x</string></dict></array>"),
         "\"count\" is STRING"},
        {"count is zero",
         wrap("<array><dict><key>ID</key><string>a</string><key>count</key><integer>0</integer></dict></"
              "array>"),
         "\"count\" is 0"},
        {"title is an array",
         wrap("<array><dict><key>ID</key><string>a</string><key>title</key><array/></dict></array>"),
         "\"title\" is ARRAY"},
        {"not a property list", "<plist><array><dict><key>ID</key>", "achievements.plist"},
        {"empty file", "", "achievements.plist"},
    };
    start();
    // The service first: otherwise adding the player makes the process-wide one from data/.
    define(kDefinitions);
    manager->addUser("Ann");
    for (const Case& damaged : cases) {
        SCOPED_TRACE(damaged.name);
        // Captures only while the service is built, so the line count below belongs to this file
        // alone.
        testing::internal::CaptureStdout();
        Achievements& service = define(damaged.text);
        const std::string logged = testing::internal::GetCapturedStdout();
        EXPECT_TRUE(service.achievements.empty());
        std::istringstream lines(logged);
        std::vector<std::string> each;
        for (std::string line; std::getline(lines, line);) {
            each.push_back(line);
        }
        ASSERT_EQ(each.size(), 1u) << logged;
        EXPECT_NE(each[0].find(damaged.logged), std::string::npos) << each[0];
        // Asking for an id afterwards still works, on an empty record.
        service.getAchievement("a")->setCompletion(100.0f);
        EXPECT_EQ(source("a.state"), Value("earned"));
        // Ann stays selected through all the cases. Left in her profile, the 100 for "a" would
        // make it earned before the next case had set anything.
        manager->getSelectedUser()->removeValue("achievementCompletions");
    }

    testing::internal::CaptureStdout();
    achievements.reset();
    // Built directly, since define() would write the file first.
    achievements = std::make_unique<Achievements>(folder.file("missing.plist"));
    const std::string logged = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(achievements->achievements.empty());
    EXPECT_NE(logged.find("File not found"), std::string::npos) << logged;
}

} // namespace
