#include "core/Timer.h"

#include "core/Log.h"
#include "core/Scheduler.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace tarn {

Timer::Timer(float interval, std::function<void()> callback)
    : interval(interval), callback(std::move(callback)) {}

Timer::~Timer() {
    Scheduler::instance().remove(this);
}

void Timer::start() {
    if (running) {
        return;
    }
    running = true;
    fired = false;
    elapsed = 0.0f;
    Scheduler::instance().add(this);
}

float Timer::secondsUntilDue() const {
    return running ? std::max(0.0f, interval - elapsed) : std::numeric_limits<float>::infinity();
}

void Timer::onIdle(float seconds) {
    if (running) {
        elapsed += seconds;
    }
}

void Timer::onUpdate(float dt) {
    if (!running) {
        return;
    }
    elapsed += dt;
    if (elapsed > interval) {
        Scheduler::instance().remove(this);
        fired = true;
        running = false;
        if (!callback) {
            log("Timer: fired without a callback; nothing to run");
            return;
        }
        // The callback may start the timer again (re-registered when the pass ends) or destroy it,
        // so the copy it runs from is its own.
        std::function<void()> toRun = callback;
        toRun();
    }
}

} // namespace tarn
