#include "services/Leaderboards.h"

#include "services/ProfileFixture.h"

#include "core/ByteBuffer.h"
#include "core/Value.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

using tarn::Leaderboard;
using tarn::Leaderboards;
using tarn::User;
using tarn::UserManager;
using tarn::Value;

using LeaderboardsTest = tarn_test::ProfileTest;

TEST_F(LeaderboardsTest, OnlyABetterScoreIsKeptAndSaved) {
    UserManager& players = start();
    players.addUser("Ann");
    int saves = 0;
    UserManager::setStorageHooks({}, [&saves](const tarn::ByteBuffer&) { ++saves; });
    Leaderboard& classic = *Leaderboards::instance()->getLeaderboard("classic");
    EXPECT_EQ(Leaderboards::instance()->getLeaderboard("classic"), &classic);

    struct Submission {
        int64_t score;
        int64_t best;
        int savesAfter;
    };
    const Submission submissions[] = {
        {1200, 1200, 1}, // the first score is kept whatever it is
        {1200, 1200, 1}, // an equal score is no better
        {900, 1200, 1},  {1500, 1500, 2}, {5000000000, 5000000000, 3}, // beyond 32 bits
    };
    for (const Submission& submission : submissions) {
        SCOPED_TRACE(submission.score);
        classic.submitScore(submission.score);
        EXPECT_EQ(classic.getBestScore(), submission.best);
        EXPECT_EQ(saves, submission.savesAfter);
    }

    // Each board keeps its own best; asking a board nobody played gives 0 without saving.
    Leaderboard& timed = *Leaderboards::instance()->getLeaderboard("timed");
    EXPECT_EQ(timed.getBestScore(), 0);
    timed.submitScore(0);
    EXPECT_EQ(players.getSelectedUser()->getValue("leaderboards").get("timed"), Value(0));
    EXPECT_EQ(classic.getBestScore(), 5000000000);
    EXPECT_EQ(saves, 4);
}

TEST_F(LeaderboardsTest, BestScoresArePerPlayerAndSurviveARestart) {
    UserManager& players = start();
    Leaderboard& classic = *Leaderboards::instance()->getLeaderboard("classic");

    // Without a player nothing is kept.
    classic.submitScore(100);
    EXPECT_EQ(classic.getBestScore(), 0);

    players.addUser("Ann");
    User* ann = players.getSelectedUser();
    // A player without scores gets an empty dictionary on the first question, and it is not saved.
    EXPECT_EQ(classic.getBestScore(), 0);
    EXPECT_EQ(ann->getValue("leaderboards").getKind(), Value::DICT);
    EXPECT_TRUE(ann->getValue("leaderboards").keys().empty());
    classic.submitScore(3000);

    players.addUser("Bo");
    EXPECT_EQ(classic.getBestScore(), 0);
    classic.submitScore(700);
    EXPECT_EQ(classic.getBestScore(), 700);
    players.selectUser(ann);
    EXPECT_EQ(classic.getBestScore(), 3000);

    // The change of player reaches the file with the settings' saves.
    deliver();
    UserManager& again = start();
    ASSERT_EQ(again.getUsers().size(), 2u);
    EXPECT_EQ(again.getSelectedUser()->name, "Ann");
    EXPECT_EQ(classic.getBestScore(), 3000);
    again.selectUser(again.getUsers()[1]);
    EXPECT_EQ(classic.getBestScore(), 700);
}

} // namespace
