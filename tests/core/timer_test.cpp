#include "core/Scheduler.h"
#include "core/Timer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using tarn::Scheduler;
using tarn::Timer;

// Frames of a quarter second are exact in binary, so the comparisons below are exact too.
constexpr float quarter = 0.25f;

TEST(Timer, FiresOnlyOnceTheElapsedTimeIsStrictlyGreaterThanTheInterval) {
    int fired = 0;
    Timer timer(0.5f, [&] { ++fired; });
    Scheduler::instance().update(quarter);
    EXPECT_FALSE(timer.isRunning()) << "a timer waits for start";

    timer.start();
    Scheduler::instance().update(quarter);
    timer.start(); // running: does not count from 0 again
    Scheduler::instance().update(quarter);
    EXPECT_EQ(fired, 0) << "0.5 s is not more than 0.5 s";
    EXPECT_FALSE(timer.hasFired());

    Scheduler::instance().update(quarter);
    EXPECT_EQ(fired, 1);
    EXPECT_TRUE(timer.hasFired());
    EXPECT_FALSE(timer.isRunning());

    for (int i = 0; i < 6; ++i) {
        Scheduler::instance().update(quarter);
    }
    EXPECT_EQ(fired, 1) << "one shot per start";
}

TEST(Timer, RestartedFromItsCallbackFiresPeriodically) {
    std::string frames;
    int frame = 0;
    std::unique_ptr<Timer> timer;
    timer = std::make_unique<Timer>(0.5f, [&] {
        frames += std::to_string(frame) + " ";
        timer->start();
    });
    timer->start();
    for (frame = 1; frame <= 9; ++frame) {
        Scheduler::instance().update(quarter);
    }
    EXPECT_EQ(frames, "3 6 9 ");
}

TEST(Timer, DestroyedWhileRunningNeverFires) {
    int fired = 0;
    auto timer = std::make_unique<Timer>(0.1f, [&] { ++fired; });
    timer->start();
    timer.reset();
    Scheduler::instance().update(1.0f);
    EXPECT_EQ(fired, 0);
}

TEST(Timer, MayBeDestroyedByItsOwnCallback) {
    std::unique_ptr<Timer> timer;
    std::string seen;
    timer = std::make_unique<Timer>(0.1f, [&, label = std::string(100, 'k')] {
        timer.reset();
        seen = label.substr(0, 2);
    });
    timer->start();
    Scheduler::instance().update(1.0f);
    Scheduler::instance().update(1.0f);
    EXPECT_EQ(seen, "kk");
}

TEST(Timer, WithoutACallbackLogsInsteadOfThrowing) {
    Timer timer(0.1f, nullptr);
    timer.start();
    testing::internal::CaptureStdout();
    EXPECT_NO_THROW(Scheduler::instance().update(1.0f));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Timer: fired without a callback; nothing to run\n");
    EXPECT_TRUE(timer.hasFired());
}

} // namespace
