#pragma once

#include <cstdint>

namespace tarn {

// Paces presentation at one frame per display refresh where presenting does not wait for the display
// itself (software OpenGL, virtual machines, remote desktops, drivers without a vertical-sync swap):
// told when each frame has been presented, it says how long to wait before the next one begins, so
// that frames start one refresh period apart. A present that waited for the display, or a frame that
// took longer than a period, gives no wait: the schedule starts again from it, and a slow frame is
// never made up for by faster ones. Works on a millisecond clock; the schedule keeps fractions, so a
// 60 Hz display gets 60 frames a second, not 62 or 58.
//
// Where presents are seen to wait for the display themselves, pacing stops: the display sets the pace
// then, and a second schedule beside it (with a refresh rate that is not quite the display's) would
// only make frames miss refreshes. A present waited when it held the thread for at least half a
// period while the process spent less than half that time on the CPU (a software rasteriser that
// finishes the frame inside the present keeps the CPU busy instead). Three such presents in a row
// stop pacing; three presents in a row that did not wait start it again.
class FramePacer {
public:
    // A refresh rate of 0 (unknown) means 60 Hz.
    explicit FramePacer(unsigned refreshRate = 0);

    void setRefreshRate(unsigned refreshRate);
    double getPeriodMs() const { return periodMs; }
    // What the present of the frame just drawn took: the milliseconds it held the thread and the CPU
    // milliseconds of the whole process meanwhile. Not called for frames that were not presented.
    void presentTook(double blockedMs, double processCpuMs);
    // False while presents are seen to wait for the display.
    bool isPacing() const { return pacing; }

    // A frame has been presented at nowMs (the run loop's clock); the milliseconds to wait before the
    // next frame begins.
    std::int32_t afterPresent(std::int32_t nowMs);

private:
    double periodMs = 1000.0 / 60.0;
    bool started = false;
    // Where the period of the frame just presented began, in milliseconds of the clock since `base`.
    double periodStart = 0.0;
    std::int32_t base = 0;
    bool pacing = true;
    // Presents in a row that waited (while pacing) or did not (while not).
    int presentsAgainst = 0;
};

} // namespace tarn
