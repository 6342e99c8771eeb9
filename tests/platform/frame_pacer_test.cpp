// The run loop's pacing of frames to the display's refresh, on a clock the tests move by hand.
#include "platform/FramePacer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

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

} // namespace
