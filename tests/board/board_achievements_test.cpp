#include "BoardFixture.h"

#include "core/TempFolder.h"
#include "services/Achievements.h"
#include "services/UserManager.h"

#include <cstdlib>

namespace board_test {
namespace {

// A board whose merges reach a selected player's achievements: the player's profile lives in a
// folder of the test's own. Only "50crates" is defined (counted to 50); every other id gets an empty
// record, which still keeps its completion.
class BoardAchievements : public BoardFixture {
protected:
    void SetUp() override {
        const char* previous = std::getenv("XDG_DATA_HOME");
        previousDataHome = previous ? previous : "";
        ::setenv("XDG_DATA_HOME", folder.path.c_str(), 1);
        const std::string definitions = folder.file("achievements.plist");
        tarn_test::writeBytes(definitions, R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><array><dict>
  <key>ID</key><string>50crates</string><key>count</key><integer>50</integer>
</dict></array></plist>)");
        achievements = std::make_unique<tarn::Achievements>(definitions);
        players = std::make_unique<tarn::UserManager>();
        players->addUser("Ann");
    }

    void TearDown() override {
        achievements.reset();
        players.reset();
        ::setenv("XDG_DATA_HOME", previousDataHome.c_str(), 1);
    }

    float completion(const char* id) { return achievements->getAchievement(id)->getCompletion(); }

    tarn_test::TempFolder folder;
    std::string previousDataHome;
    std::unique_ptr<tarn::UserManager> players;
    std::unique_ptr<tarn::Achievements> achievements;
};

TEST_F(BoardAchievements, MergesCompleteTheFirstAchievementOfEachValueFrom128) {
    levelBoard(4);
    lay({"32 32 _ _", "64 64 _ _", "2048 2048 _ _", "4096c 8 8 _"});
    board->moveLeft();
    settle();
    EXPECT_EQ(rows(), (std::vector<std::string>{"64 _ _ _", "128 _ _ _", "4096 _ _ _", "4096 16 _ _"}));
    EXPECT_EQ(completion("first64"), 0.0f);
    EXPECT_EQ(completion("first128"), 100.0f);
    EXPECT_EQ(completion("first4096"), 100.0f);
    EXPECT_EQ(completion("first16"), 0.0f);
    // The merge of the 8s broke the crate on the 4096 beside it.
    EXPECT_EQ(achievements->getAchievement("50crates")->getCount(), 1);
}

TEST_F(BoardAchievements, TwoVanishingPiecesCompleteFirst4096) {
    levelBoard(4);
    lay({"8192 8192 _ _"});
    board->moveLeft();
    settle();
    EXPECT_EQ(rows()[0], "_ _ _ _");
    EXPECT_EQ(completion("first4096"), 100.0f);
    EXPECT_EQ(completion("first16384"), 0.0f);
}

} // namespace
} // namespace board_test
