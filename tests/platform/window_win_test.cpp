#include "core/Application.h"
#include "platform/RecordingApplication.h"
#include "platform/RunLoop.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <unistd.h>

namespace {

TEST(WindowWinDeathTest, AWindowThatCannotBeMadeIsLoggedAndEndsTheProcessWithCode1) {
    // A fresh process, so that no display is open yet.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            // The log goes to standard output; the death test reads standard error.
            dup2(STDERR_FILENO, STDOUT_FILENO);
            // No video driver by that name: there is no display to open a window on.
            setenv("SDL_VIDEODRIVER", "no-such-driver", 1);
            tarn::runApplication(new tarn_test::RecordingApplication());
        },
        testing::ExitedWithCode(1), "Error: Can't create window: no display");
}

// Started without a display at all: SDL would fall back to a driver that draws nowhere, and the game
// would run unseen until killed. (A machine whose console SDL can drive directly has a display.)
TEST(WindowWinDeathTest, WithoutADisplayTheProcessSaysSoAndEndsWithCode1) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            dup2(STDERR_FILENO, STDOUT_FILENO);
            unsetenv("DISPLAY");
            unsetenv("WAYLAND_DISPLAY");
            unsetenv("SDL_VIDEODRIVER");
            tarn::runApplication(new tarn_test::RecordingApplication());
        },
        testing::ExitedWithCode(1), "Error: Can't create window: no display: none can be opened");
}

} // namespace
