#include "platform/FramePacer.h"

#include <cmath>

namespace tarn {

namespace {

// Within this much of a whole period a present counts as one that waited for the display: waiting
// the crumbs out would only make the next present miss its refresh.
constexpr double kToleranceMs = 1.0;

} // namespace

FramePacer::FramePacer(unsigned refreshRate) {
    setRefreshRate(refreshRate);
}

void FramePacer::setRefreshRate(unsigned refreshRate) {
    periodMs = 1000.0 / static_cast<double>(refreshRate != 0 ? refreshRate : 60u);
}

std::int32_t FramePacer::afterPresent(std::int32_t nowMs) {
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
