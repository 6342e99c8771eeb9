// How long another process has been running: what a second start of the game goes by when it decides
// whether the game holding its folder may still be opening its window.
#include "oslayer/win32.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// A child that names itself and waits for the test to end it; its name may hold what the system's
// table of processes puts its names between.
pid_t startChild(const char* name) {
    const pid_t child = ::fork();
    if (child == 0) {
        ::prctl(PR_SET_NAME, name);
        for (;;) {
            ::pause();
        }
    }
    return child;
}

// The process table counts in clock ticks.
constexpr double kTick = 0.011;

TEST(ProcessSeconds, CountsFromTheStartOfALiveProcessWhateverItsName) {
    const double ownBefore = oslayer::processSeconds(static_cast<DWORD>(::getpid()));
    ASSERT_GE(ownBefore, 0.0);
    for (const char* name : {"plain", "a) b (c)", ") ) )"}) {
        SCOPED_TRACE(name);
        const auto beforeStart = std::chrono::steady_clock::now();
        const pid_t child = startChild(name);
        ASSERT_GT(child, 0);
        const auto afterStart = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const auto beforeLook = std::chrono::steady_clock::now();
        const double childSeconds = oslayer::processSeconds(static_cast<DWORD>(child));
        const auto afterLook = std::chrono::steady_clock::now();
        const double ownSeconds = oslayer::processSeconds(static_cast<DWORD>(::getpid()));
        // Whatever the machine's pace: at least the time from its start to the look, at most the time
        // from before its start to after the look.
        EXPECT_GE(childSeconds, std::chrono::duration<double>(beforeLook - afterStart).count() - kTick);
        EXPECT_LE(childSeconds, std::chrono::duration<double>(afterLook - beforeStart).count() + kTick);
        // Started after this test process, so never older than it.
        EXPECT_LE(childSeconds, ownSeconds + kTick);
        EXPECT_GE(ownSeconds, ownBefore);
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
    }
}

// An ended process, even one whose parent has not yet collected it, runs no more; nor does process 0.
TEST(ProcessSeconds, IsNegativeWithoutALiveProcess) {
    EXPECT_LT(oslayer::processSeconds(0), 0.0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::_exit(0);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (oslayer::processSeconds(static_cast<DWORD>(child)) >= 0.0 &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_LT(oslayer::processSeconds(static_cast<DWORD>(child)), 0.0);
    EXPECT_EQ(::kill(child, 0), 0) << "not yet collected: still in the table";
    ASSERT_EQ(::waitpid(child, nullptr, 0), child);
    EXPECT_LT(oslayer::processSeconds(static_cast<DWORD>(child)), 0.0);
}

} // namespace
