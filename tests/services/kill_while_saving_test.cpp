// A process killed at any moment of a save leaves the previous or the new profile file, whole.
#include "services/ProfileFixture.h"
#include "support/TestSeed.h"

#include "core/Value.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <poll.h>
#include <random>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using tarn::UserManager;
using tarn::Value;

using KillWhileSavingTest = tarn_test::ProfileTest;

// Forks a child that saves the profile over and over, each save one more gold. It writes a byte to
// `report` once its first save is complete, and ends by itself should the parent be gone.
pid_t startSaver(int report, int unused) {
    std::fflush(stdout);
    const pid_t child = ::fork();
    if (child != 0) {
        return child;
    }
    ::close(unused);
    UserManager players;
    players.getSelectedUser()->getResourceCounter("gold").addAmount(1);
    const char saved = 's';
    if (::write(report, &saved, 1) != 1) {
        ::_exit(1);
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (std::chrono::steady_clock::now() < end && ::getppid() != 1) {
        players.getSelectedUser()->getResourceCounter("gold").addAmount(1);
    }
    ::_exit(0);
}

// True once the child has reported; false when it ended or a generous minute passed without a word.
bool awaitReport(int report) {
    pollfd wait{report, POLLIN, 0};
    if (::poll(&wait, 1, 60000) != 1) {
        return false;
    }
    char saved = 0;
    return ::read(report, &saved, 1) == 1 && saved == 's';
}

long long storedGold(const Value& stored) {
    return stored.get("users").at(0).get("resourceAmounts").get("gold").asLongLong();
}

TEST_F(KillWhileSavingTest, ProfileFileIsAlwaysWhole) {
    start().addUser("saver");
    deliver();
    manager.reset();

    std::mt19937 random(tarn_test::testSeed());
    // The kill lands at any moment of the saves that follow the first: up to a few of them. Each
    // kill has a slice of that span of its own, at a random point of it, so that the kills cover
    // the span evenly: as closely as three times as many would at random, for a third of the forks.
    constexpr int kKills = 40;
    constexpr int kSpanMicroseconds = 5000;
    std::uniform_int_distribution<int> withinSlice(0, kSpanMicroseconds / kKills - 1);
    long long gold = 0;
    for (int kill = 0; kill < kKills; ++kill) {
        SCOPED_TRACE("kill " + std::to_string(kill));
        int pipeEnds[2];
        ASSERT_EQ(::pipe(pipeEnds), 0);
        const pid_t child = startSaver(pipeEnds[1], pipeEnds[0]);
        ASSERT_GT(child, 0);
        ::close(pipeEnds[1]);
        const bool reported = awaitReport(pipeEnds[0]);
        ::close(pipeEnds[0]);
        if (reported) {
            ::usleep(static_cast<useconds_t>(kill * kSpanMicroseconds / kKills + withinSlice(random)));
        }
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(reported) << "the child never completed a save";
        ASSERT_TRUE(WIFSIGNALED(status));

        const std::string text = fileText();
        ASSERT_GE(text.size(), 8u);
        ASSERT_EQ(text.compare(text.size() - 8, 8, "</plist>"), 0);
        const Value stored = Value::fromPlistFile(usersFile());
        ASSERT_EQ(stored.get("selected_user_name"), Value("saver"));
        ASSERT_EQ(stored.get("users").size(), 1u);
        // The child's first save, at least, has landed.
        const long long now = storedGold(stored);
        ASSERT_GT(now, gold);
        gold = now;
    }
    EXPECT_EQ(start().getSelectedUser()->getResourceCounter("gold").getAmount(), gold);
}

} // namespace
