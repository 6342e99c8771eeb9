// The main menu's panels run headless on the shipped data by the scenario driver, pressed where a
// player presses them: the achievement list scrolled to a reward, the question before a player is
// deleted, and the settings' check boxes.

#include "EndToEnd.h"

#include <string>

namespace {

using namespace tarn_test;

const Lines openAchievements = {"click 1116 996", "wait 40"};

// Two drags up the achievement list, each held before it lets go so that the list barely glides on,
// and given time to come to rest: the list has moved up by a little more than 1840.
const Lines scrollAchievementsUp = {"drag 1396 880 1396 -40 180", "wait 30", "drag 1396 880 1396 -40 180",
                                    "wait 30"};
// Where the reward button of "Starter" (the nineteenth row, 136 high, its button 16 below the row's
// top and 96 high) then lies on the screen: the window starts at 192, so its middle is at
// 192 + 18 * 136 + 64 - 1840 - glide, between 810 and 864 for any glide under 30.
const Lines clickStarterReward = {"click 1396 840", "wait 30"};

long long starterReward() {
    const tarn::Value list = tarn::Value::fromPlistFile("data/achievements.plist");
    for (size_t i = 0; i < list.size(); ++i) {
        if (list.at(i).get("ID").toString() == "starter") {
            return list.at(i).get("reward").asLongLong();
        }
    }
    return -1;
}

bool rewardTaken(const tarn::User& player, const std::string& id) {
    const tarn::Value& taken = player.getValue("achievementRewards");
    for (size_t i = 0; i < taken.size(); ++i) {
        if (taken.at(i).toString() == id) {
            return true;
        }
    }
    return false;
}

TEST_F(EndToEndTest, ARewardScrolledUpFromBelowTheAchievementListTakesItsClick) {
    const DriverRun run =
        drive(home.path,
              join({firstRunToMenu,
                    startFirstLevel,
                    winFirstLevel,
                    {"script toMain()", "wait 40", "script popState()", "wait 40"},
                    openAchievements,
                    {"print state", "print source @resources.gold"},
                    scrollAchievementsUp,
                    clickStarterReward,
                    {"print source @achievements.starter.state", "print source @resources.gold", "quit"}}));
    EXPECT_EQ(run.status, 0) << showLog(run);
    const Lines prints = distinct(run);
    ASSERT_EQ(prints.size(), 4u) << showLog(run);
    EXPECT_EQ(prints[0], "state=achievements");
    EXPECT_EQ(prints[2], "source @achievements.starter.state=rewarded") << showLog(run);
    const long long before = std::stoll(prints[1].substr(prints[1].find('=') + 1));
    const long long reward = starterReward();
    EXPECT_EQ(prints[3], "source @resources.gold=" + std::to_string(before + reward));

    tarn::User* ann = readProfiles().getSelectedUser();
    ASSERT_NE(ann, nullptr);
    EXPECT_TRUE(rewardTaken(*ann, "starter"));
}

} // namespace
