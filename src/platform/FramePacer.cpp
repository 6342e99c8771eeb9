#include "platform/FramePacer.h"

#include <cmath>

namespace tarn {

namespace {

// Within this much of a whole period a present counts as one that waited for the display: waiting
// the crumbs out would only make the next present miss its refresh.
constexpr double kToleranceMs = 1.0;
// Presents in a row that it takes to change between pacing and leaving the pace to the display.
constexpr int kPresentsToSwitch = 3;

} // namespace

FramePacer::FramePacer(unsigned refreshRate) {
    setRefreshRate(refreshRate);
}

void FramePacer::setRefreshRate(unsigned refreshRate) {
    periodMs = 1000.0 / static_cast<double>(refreshRate != 0 ? refreshRate : 60u);
}

void FramePacer::presentTook(double blockedMs, double processCpuMs) {
    const bool waited = blockedMs >= periodMs * 0.5 && processCpuMs < blockedMs * 0.5;
    if (waited == pacing) {
        if (++presentsAgainst >= kPresentsToSwitch) {
            pacing = !pacing;
            presentsAgainst = 0;
            // A schedule picked up again starts from the next present.
            started = false;
        }
    } else {
        presentsAgainst = 0;
    }
}

std::int32_t FramePacer::afterPresent(std::int32_t nowMs) {
    if (!pacing) {
        return 0;
    }
    if (!started) {
        started = true;
        base = nowMs;
        periodStart = 0.0;
        return 0;
    }
    // The clock wraps at 32 bits; only differences count.
    const double now = static_cast<double>(
        static_cast<std::int32_t>(static_cast<std::uint32_t>(nowMs) - static_cast<std::uint32_t>(base)));
    const double periodEnd = periodStart + periodMs;
    if (now >= periodEnd - kToleranceMs || now < periodStart) {
        // The present waited, the frame was slow, or the clock went back: start again from now.
        base = nowMs;
        periodStart = 0.0;
        return 0;
    }
    periodStart = periodEnd;
    return static_cast<std::int32_t>(std::ceil(periodEnd - now));
}

} // namespace tarn
