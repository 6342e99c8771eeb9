// The run loop's pacing of frames to the display's refresh, on a clock the tests move by hand.
#include "platform/FramePacer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace {

// Runs frames that each take frameMs from their start to their present, waiting what the pacer asks
// after each; the clock at the end.
std::int64_t runFrames(tarn::FramePacer& pacer, int frames, int frameMs, std::int32_t start = 0) {
    std::int64_t now = start;
    for (int frame = 0; frame < frames; ++frame) {
        now += frameMs;
        now += pacer.afterPresent(static_cast<std::int32_t>(static_cast<std::uint32_t>(now)));
    }
    return now - start;
}

// A present that returns at once (no vertical sync) is held to one frame per refresh period, the
// fractions of a millisecond kept: 60 frames at 60 Hz take one second, 144 at 144 Hz too. A refresh
// rate of 0 (unknown) is 60 Hz. The clock's wrap at 32 bits changes nothing.
TEST(FramePacer, QuickPresentsAreHeldToTheRefreshRate) {
    struct Case {
        unsigned refreshRate;
        int frames;
        std::int32_t start;
    };
    for (const Case& c : {Case{60, 60, 0}, Case{0, 60, 0}, Case{144, 144, 0},
                          Case{60, 60, std::numeric_limits<std::int32_t>::max() - 500}}) {
        SCOPED_TRACE(testing::Message() << c.refreshRate << " Hz from " << c.start);
        tarn::FramePacer pacer(c.refreshRate);
        // The first frame starts the schedule.
        EXPECT_EQ(pacer.afterPresent(c.start), 0);
        const std::int64_t elapsed = runFrames(pacer, c.frames, 2, c.start);
        EXPECT_GE(elapsed, 999);
        EXPECT_LE(elapsed, 1002);
    }
}

// A present that waited for the display itself, a frame slower than a period and one present that
// comes back late are never made to wait, and a slow frame is not made up for by shorter periods
// afterwards.
TEST(FramePacer, PresentsThatTookTheirPeriodAreNotHeld) {
    tarn::FramePacer pacer(60);
    pacer.afterPresent(0);
    std::int32_t now = 0;
    for (int frame = 0; frame < 30; ++frame) {
        now += frame % 3 == 0 ? 16 : 17;
        EXPECT_EQ(pacer.afterPresent(now), 0) << "frame " << frame;
    }
    now += 40;
    EXPECT_EQ(pacer.afterPresent(now), 0);
    // From the slow frame on, the next quick one waits out a whole period again.
    now += 2;
    EXPECT_EQ(pacer.afterPresent(now), 15);
}

// A display that the swap waits for (vertical sync at displayHz), or none (displayHz 0), each present
// holding the thread as the case says; frames of 2 ms each, paced as the pacer asks. The intervals
// between the last presents' ends.
struct Display {
    double displayHz;
    // Without vertical sync: how long a present holds the thread, and the process's CPU meanwhile.
    double presentMs;
    double presentCpuMs;
};

std::vector<double> presentIntervals(tarn::FramePacer& pacer, const Display& display, int frames,
                                     double start = 0.0) {
    std::vector<double> ends;
    double now = start;
    const double period = display.displayHz > 0.0 ? 1000.0 / display.displayHz : 0.0;
    for (int frame = 0; frame < frames; ++frame) {
        now += 2.0;
        double blocked = display.presentMs;
        double cpu = display.presentCpuMs;
        if (period > 0.0) {
            // Held to the next refresh; the thread sleeps meanwhile.
            blocked = (std::floor(now / period) + 1.0) * period - now;
            cpu = 0.05;
        }
        now += blocked;
        ends.push_back(now);
        pacer.presentTook(blocked, cpu);
        now += pacer.afterPresent(static_cast<std::int32_t>(std::floor(now)));
    }
    std::vector<double> intervals;
    for (size_t i = ends.size() - 10; i < ends.size(); ++i) {
        intervals.push_back(ends[i] - ends[i - 1]);
    }
    return intervals;
}

// Presents that wait for the display leave the pace to it: every frame gets the next refresh. Presents
// that hold the thread for another reason (a software rasteriser busy finishing the frame, a short
// copy to the X server) keep the pacing.
TEST(FramePacer, PresentsThatWaitForTheDisplaySetThePace) {
    struct Case {
        const char* name;
        unsigned pacerHz;
        Display display;
        bool pacing;
        double interval;
    };
    const Case cases[] = {
        {"144 Hz display", 144, {144.0, 0.0, 0.0}, false, 1000.0 / 144.0},
        {"60 Hz display", 60, {60.0, 0.0, 0.0}, false, 1000.0 / 60.0},
        {"software rasteriser finishing in the present", 60, {0.0, 9.0, 8.5}, true, 1000.0 / 60.0},
        {"a short copy to the X server", 60, {0.0, 3.0, 0.2}, true, 1000.0 / 60.0},
        {"a long copy, more than half a period", 144, {0.0, 4.0, 3.0}, true, 1000.0 / 144.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tarn::FramePacer pacer(c.pacerHz);
        const std::vector<double> intervals = presentIntervals(pacer, c.display, 60);
        EXPECT_EQ(pacer.isPacing(), c.pacing);
        for (double interval : intervals) {
            // The pacer's clock counts whole milliseconds.
            EXPECT_NEAR(interval, c.interval, 1.0);
        }
    }
}

// Pacing comes back when presents stop waiting (the window went to a display without vertical sync),
// and stops again when they wait once more.
TEST(FramePacer, PacingFollowsWhetherPresentsWait) {
    tarn::FramePacer pacer(60);
    presentIntervals(pacer, {60.0, 0.0, 0.0}, 30);
    EXPECT_FALSE(pacer.isPacing());
    std::vector<double> intervals = presentIntervals(pacer, {0.0, 0.5, 0.4}, 30, 1000.0);
    EXPECT_TRUE(pacer.isPacing());
    for (double interval : intervals) {
        // Whole milliseconds of the clock, and the frame that picked the schedule up again.
        EXPECT_NEAR(interval, 1000.0 / 60.0, 1.5);
    }
    presentIntervals(pacer, {60.0, 0.0, 0.0}, 30, 2000.0);
    EXPECT_FALSE(pacer.isPacing());
}

} // namespace
