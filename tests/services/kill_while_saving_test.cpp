// A process killed at any moment of a save leaves the previous or the new profile file, whole.
#include "services/ProfileFixture.h"

#include "core/Value.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <random>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using tarn::UserManager;
using tarn::Value;

using KillWhileSavingTest = tarn_test::ProfileTest;

TEST_F(KillWhileSavingTest, ProfileFileIsAlwaysWhole) {
    start().addUser("saver");
    deliver();
    manager.reset();

    const unsigned seed = std::random_device()();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> delayMicroseconds(0, 4000);
    for (int kill = 0; kill < 120; ++kill) {
        std::fflush(stdout);
        pid_t child = ::fork();
        if (child == 0) {
            // Saves as fast as it can; ends by itself should the parent be gone.
            UserManager players;
            auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (std::chrono::steady_clock::now() < end) {
                players.getSelectedUser()->getResourceCounter("gold").addAmount(1);
            }
            ::_exit(0);
        }
        ASSERT_GT(child, 0);
        ::usleep(static_cast<useconds_t>(delayMicroseconds(random)));
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status));

        SCOPED_TRACE("kill " + std::to_string(kill));
        const std::string text = fileText();
        ASSERT_GE(text.size(), 8u);
        ASSERT_EQ(text.compare(text.size() - 8, 8, "</plist>"), 0);
        Value stored = Value::fromPlistFile(usersFile());
        ASSERT_EQ(stored.get("selected_user_name"), Value("saver"));
        ASSERT_EQ(stored.get("users").size(), 1u);
    }
    // The children did save between the kills.
    EXPECT_GT(start().getSelectedUser()->getResourceCounter("gold").getAmount(), 0);
}

} // namespace
