#pragma once

#include "core/Scheduleable.h"

#include <functional>

namespace tarn {

// A one-shot timer driven by the scheduler: once started it fires after more than `interval` seconds
// and then stands idle until started again.
class Timer : public Scheduleable {
public:
    Timer(float interval, std::function<void()> callback);
    // Leaves the scheduler; a running timer that is destroyed never fires.
    ~Timer() override;

    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    // Does nothing while running; otherwise counts from 0 again and joins the scheduler.
    void start();
    void onUpdate(float dt) override;
    // Due once more than the interval has passed since the start.
    float secondsUntilDue() const override;
    void onIdle(float seconds) override;

    bool isRunning() const { return running; }
    bool hasFired() const { return fired; }

protected:
    float interval;
    bool running = false;
    bool fired = false;
    float elapsed = 0.0f;
    std::function<void()> callback;
};

} // namespace tarn
