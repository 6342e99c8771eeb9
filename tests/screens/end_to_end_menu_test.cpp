// The main menu's panels run headless on the shipped data by the scenario driver, pressed where a
// player presses them: the achievement list scrolled to a reward (dragged, or by the wheel), the name
// question answered with Return, the question before a player is deleted, the settings' check boxes,
// and the game screen's Restart.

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

// Ann comes back to level 1 one move before its win (a game the game stored): the win earns her
// "Starter". The list's glide after the drag is measured on the clock, so the drags and what follows
// them keep real time; the way there runs at the machine's speed.
TEST_F(EndToEndTest, ARewardScrolledUpFromBelowTheAchievementListTakesItsClick) {
    keepProfile(home.path, lastMoveOfLevel1);
    const DriverRun run =
        drive(home.path,
              join({winStoredFirstLevel,
                    {"script toMain()", "wait 40", "script popState()", "wait 40"},
                    openAchievements,
                    {"print state", "print source @resources.gold", "paced"},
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

// Fourteen notches of the wheel over the achievement list bring "Starter" (the nineteenth row) up by
// 14 * 136, with no glide: its reward button's middle is then at 192 + 18 * 136 + 64 - 1904 = 800.
TEST_F(EndToEndTest, AWheeledAchievementListTakesTheClickOfTheRewardItBroughtUp) {
    keepProfile(home.path, lastMoveOfLevel1);
    const DriverRun run = drive(
        home.path,
        join({winStoredFirstLevel,
              {"script toMain()", "wait 40", "script popState()", "wait 40"},
              openAchievements,
              {"print source @resources.gold", "wheel 960 550 -14", "wait 10", "click 1396 800", "wait 30",
               "print source @achievements.starter.state", "print source @resources.gold", "quit"}}));
    EXPECT_EQ(run.status, 0) << showLog(run);
    const Lines prints = distinct(run);
    ASSERT_EQ(prints.size(), 3u) << showLog(run);
    EXPECT_EQ(prints[1], "source @achievements.starter.state=rewarded") << showLog(run);
    const long long before = std::stoll(prints[0].substr(prints[0].find('=') + 1));
    EXPECT_EQ(prints[2], "source @resources.gold=" + std::to_string(before + starterReward()));
}

// The first start's question, answered with Return instead of "Add"; then "Add player" and a name
// that is taken (in other letters), refused with a word, and another one taken with Return.
TEST_F(EndToEndTest, ReturnAnswersTheNameQuestionAndATakenNameIsRefusedWithAWord) {
    const DriverRun run = drive(home.path, join({toMainMenu,
                                                 {"text Ann",
                                                  "key RETURN",
                                                  "wait 40",
                                                  "print state",
                                                  "print source @users.selected_user_name",
                                                  "click 1608 880",
                                                  "wait 40",
                                                  "text ANN",
                                                  "key RETURN",
                                                  "wait 10",
                                                  "print state",
                                                  "print text new_user_notice",
                                                  "key BACKSPACE",
                                                  "key BACKSPACE",
                                                  "key BACKSPACE",
                                                  "text Bo",
                                                  "key RETURN",
                                                  "wait 40",
                                                  "print state",
                                                  "print source @users.selected_user_name",
                                                  "quit"}}));
    EXPECT_EQ(run.status, 0) << showLog(run);
    EXPECT_EQ(distinct(run), (Lines{"state=default", "source @users.selected_user_name=Ann", "state=new_user",
                                    "text new_user_notice=There is already a player called Ann.",
                                    "state=default", "source @users.selected_user_name=Bo"}))
        << showLog(run);
    std::vector<std::string> names;
    for (const tarn::User* user : readProfiles().getUsers()) {
        names.push_back(user->name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Ann", "Bo"}));
}

// "Delete player" asks first, and a key never answers it with Delete: Return and Space keep the player,
// as Cancel does; only a press on Delete deletes.
TEST_F(EndToEndTest, ReturnOnTheDeleteQuestionKeepsThePlayer) {
    const Lines askDelete = {"click 1608 976", "wait 40", "print state"};
    const DriverRun run = drive(
        home.path, join({firstRunToMenu,
                         {"click 1608 880", "wait 40", "text Bo", "key RETURN", "wait 40"},
                         askDelete,
                         {"key RETURN", "wait 40", "print state"},
                         askDelete,
                         {"key SPACE", "wait 40", "print state", "print source @users.selected_user_name"},
                         askDelete,
                         {"click 1212 744", "wait 40", "print state",
                          "print source @users.selected_user_name", "quit"}}));
    EXPECT_EQ(run.status, 0) << showLog(run);
    EXPECT_EQ(distinct(run),
              (Lines{"state=delete_user", "state=default", "state=delete_user", "state=default",
                     "source @users.selected_user_name=Bo", "state=delete_user", "state=default",
                     "source @users.selected_user_name=Ann"}))
        << showLog(run);
    std::vector<std::string> names;
    for (const tarn::User* user : readProfiles().getUsers()) {
        names.push_back(user->name);
    }
    EXPECT_EQ(names, std::vector<std::string>{"Ann"});
}

// The Restart beside Undo, after a move: the question first; "Stay" keeps the move, and the question's
// "Restart" starts the level again.
TEST_F(EndToEndTest, TheRestartBesideUndoAsksBeforeTheGameIsLost) {
    const Lines restart = {"click 1296 976", "wait 40"};
    const DriverRun run = drive(
        home.path, join({firstRunToMenu,
                         startFirstLevel,
                         moves("L"),
                         restart,
                         {"print state", "click 738 704", "wait 40", "print state", "print source moves"},
                         restart,
                         {"click 1182 704", "wait 40", "print state", "print source moves", "quit"}}));
    EXPECT_EQ(run.status, 0) << showLog(run);
    EXPECT_EQ(distinct(run),
              (Lines{"state=restart", "state=default", "source moves=1", "state=default", "source moves=0"}))
        << showLog(run);
}

} // namespace
