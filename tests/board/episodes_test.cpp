/*
 * Checks how episodes and their levels are built from plist data, and how completion is worked out
 * for the selected player. The list tests go through the process-wide episode list, so they first
 * put one of their own in its place and then let allEpisodes() fill it from the level fixtures.
 * The completion test adds a player profile and wins levels one at a time, asking the episodes
 * again after each win. The last test builds an Episode straight from a parsed dictionary, without
 * the list.
 */
#include "board/Episode.h"
#include "board/Level.h"
#include "board/LevelFixtures.h"
#include "core/Value.h"
#include "scene/ResourceCache.h"
#include "services/ProfileFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using tarn::Value;
using tarn_test::TempFolder;
using tarn_test::WorkingDirectory;

Value parseEpisodes(const std::string& body) {
    std::string text = tarn_test::plistDocument(body);
    return Value::fromPlistText(tarn::ByteBuffer(text.data(), text.size()));
}

// The episode list is read once per process and never emptied; the test has one of its own, empty at
// first.
TEST(EpisodeList, IsReadThroughTheSearchFoldersAndTriedAgainWhileMissing) {
    tarn_test::EpisodesOfItsOwn episodes;
    TempFolder empty;
    // The episode path is relative, so an empty working directory makes the first lookup fail.
    WorkingDirectory inEmpty(empty.path);
    // The resource cache is one object for the whole process, so its folders are kept here and put
    // back below for the tests that follow.
    std::vector<std::string> searchPaths = tarn::ResourceCache::instance().searchPaths;

    testing::internal::CaptureStdout();
    EXPECT_TRUE(allEpisodes().empty());
    EXPECT_EQ(currentEpisode(), nullptr);
    EXPECT_EQ(episodeByNumber(1), nullptr);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("File not found: data/episodes.plist"),
              std::string::npos);
    // With no episodes there is nothing left to win, so the answer is true.
    EXPECT_TRUE(allEpisodesCompleted());

    // The first folder does not exist, so the list is found only if the search goes on to the
    // second.
    tarn::ResourceCache::instance().searchPaths = {empty.path + "/nothing here",
                                                   tarn_test::levelFixtureFolder()};
    EXPECT_EQ(allEpisodes().size(), 3u);
    tarn::ResourceCache::instance().searchPaths = searchPaths;
    // Read once: the file is not looked for again.
    EXPECT_EQ(allEpisodes().size(), 3u);
    // An explicit load of a filled list must not append to it: the size stays 3 and does not
    // become 6.
    loadEpisodes();
    EXPECT_EQ(allEpisodes().size(), 3u);
}

class Episodes : public tarn_test::ProfileTest {
protected:
    void SetUp() override {
        ProfileTest::SetUp();
        inFixtures = std::make_unique<WorkingDirectory>(tarn_test::levelFixtureFolder());
        episodes = std::make_unique<tarn_test::EpisodesOfItsOwn>();
    }
    // Undoes SetUp in reverse: the list goes first, then the working directory, and the profile
    // fixture last.
    void TearDown() override {
        episodes.reset();
        inFixtures.reset();
        ProfileTest::TearDown();
    }

    std::unique_ptr<WorkingDirectory> inFixtures;
    std::unique_ptr<tarn_test::EpisodesOfItsOwn> episodes;
};

TEST_F(Episodes, ComeFromTheFileInOrderWithAbsentKeysEmpty) {
    // This local hides the fixture member of the same name, which only keeps the replaced list
    // alive.
    const std::vector<Episode*>& episodes = allEpisodes();
    ASSERT_EQ(episodes.size(), 3u);

    const Episode& meadow = *episodes[0];
    EXPECT_EQ(meadow.number, 1);
    EXPECT_EQ(meadow.name, "Meadow");
    EXPECT_EQ(meadow.theme, "flat");
    EXPECT_EQ(meadow.background(), "data/backgrounds/meadow.xml");
    ASSERT_EQ(meadow.levels.size(), 2u);
    EXPECT_EQ(meadow.levels[0]->name, "First steps");
    EXPECT_EQ(meadow.levels[0]->id, "1");
    EXPECT_EQ(meadow.levels[0]->episode, &meadow);
    EXPECT_EQ(meadow.levels[0]->background(), "data/backgrounds/meadow.xml");
    EXPECT_EQ(meadow.levels[1]->background(), "data/backgrounds/crates.xml");
    // Levels are made unread, and read from the path exactly as the file names it.
    EXPECT_TRUE(meadow.levels[0]->data.isNil());
    // Asking for the size is what reads the level file. The nil check has to come before it, and
    // it also shows that the background() calls above read nothing.
    EXPECT_EQ(meadow.levels[0]->boardSize(), 5u);

    const Episode& second = *episodes[1];
    EXPECT_EQ(second.number, 2);
    EXPECT_EQ(second.name, "");
    EXPECT_EQ(second.theme, "");
    EXPECT_EQ(second.background(), "data/themes/flat/backgrounds/1.xml");
    ASSERT_EQ(second.levels.size(), 2u);
    EXPECT_EQ(second.levels[0]->name, "12");
    EXPECT_EQ(second.levels[0]->id, "10");
    EXPECT_EQ(second.levels[1]->name, "");
    EXPECT_EQ(second.levels[1]->background(), "data/themes/flat/backgrounds/1.xml");

    EXPECT_EQ(episodes[2]->name, "Empty");
    EXPECT_TRUE(episodes[2]->levels.empty());

    // Numbers are positions counted from 1, so with three episodes 0 and 4 lie just outside the
    // range and give null.
    EXPECT_EQ(episodeByNumber(0), nullptr);
    EXPECT_EQ(episodeByNumber(1), episodes[0]);
    EXPECT_EQ(episodeByNumber(3), episodes[2]);
    EXPECT_EQ(episodeByNumber(4), nullptr);
}

TEST_F(Episodes, CompletionFollowsTheSelectedPlayer) {
    Episode* meadow = episodeByNumber(1);
    Episode* second = episodeByNumber(2);
    Episode* empty = episodeByNumber(3);
    ASSERT_NE(empty, nullptr);

    // Without a player nothing is completed but the episode without levels.
    tarn::UserManager& users = start();
    EXPECT_EQ(meadow->completedCount(), 0);
    EXPECT_EQ(meadow->firstUncompletedLevel(), meadow->levels[0]);
    EXPECT_TRUE(empty->isCompleted());
    EXPECT_EQ(currentEpisode(), meadow);

    // A newly added player is also the selected one, so the wins below go to Ann.
    users.addUser("Ann");
    tarn::User* ann = users.getSelectedUser();
    // One win and the state expected after it; meadowNext is null once the episode has no level
    // left to win.
    struct Step {
        Level* won;
        int meadowCompleted;
        Level* meadowNext;
        Episode* current;
        bool all;
    };
    // Wins add up, so the order of the rows matters. Winning the second meadow level first gives a
    // count of 1 while the next level is still the first one: the search goes by position, not by
    // the latest win. The third episode has no levels and counts as completed, so the fourth win
    // completes them all.
    const Step steps[] = {
        {meadow->levels[1], 1, meadow->levels[0], meadow, false},
        {meadow->levels[0], 2, nullptr, second, false},
        {second->levels[1], 2, nullptr, second, false},
        // Every level won: the current episode is the first again.
        {second->levels[0], 2, nullptr, meadow, true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.won->id);
        step.won->setResult(9);
        EXPECT_EQ(meadow->completedCount(), step.meadowCompleted);
        EXPECT_EQ(meadow->isCompleted(), step.meadowCompleted == 2);
        EXPECT_EQ(meadow->firstUncompletedLevel(), step.meadowNext);
        EXPECT_EQ(currentEpisode(), step.current);
        EXPECT_EQ(allEpisodesCompleted(), step.all);
    }

    // Bo starts with no results, so the current episode falls back to the first; selecting Ann
    // again brings her two wins back.
    users.addUser("Bo");
    EXPECT_EQ(currentEpisode(), meadow);
    EXPECT_FALSE(allEpisodesCompleted());
    EXPECT_EQ(second->completedCount(), 0);
    users.selectUser(ann);
    EXPECT_EQ(second->completedCount(), 2);
}

// An integer name is read as its text, "7". The level id comes from the file name without leading
// zeros, 042.plist giving "42". The number stays 0, as the episode is not part of a list.
TEST(Episode, IsBuiltFromOneDictionary) {
    Episode episode(
        parseEpisodes("<dict><key>name</key><integer>7</integer><key>background</key><string></string>"
                      "<key>parts</key><array><dict><key>filename</key><string>data/levels/042.plist</string>"
                      "<key>background</key><string>data/bg/own.xml</string></dict></array></dict>"));
    EXPECT_EQ(episode.name, "7");
    EXPECT_EQ(episode.number, 0);
    EXPECT_EQ(episode.background(), "data/themes/flat/backgrounds/1.xml");
    ASSERT_EQ(episode.levels.size(), 1u);
    EXPECT_EQ(episode.levels[0]->id, "42");
    EXPECT_EQ(episode.levels[0]->background(), "data/bg/own.xml");
    EXPECT_TRUE(Episode(parseEpisodes("<dict/>")).levels.empty());
}

} // namespace
