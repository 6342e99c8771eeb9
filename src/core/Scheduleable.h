#pragma once

namespace tarn {

// Anything the scheduler advances once per frame while it is registered there.
class Scheduleable {
public:
    virtual ~Scheduleable() = default;

    // dt: the seconds since the previous frame.
    virtual void onUpdate(float dt) { (void)dt; }
    // How long the object can wait for its next update without missing anything: 0 (the default)
    // when every frame counts. Frames may then stop while nothing else changes, and the time that
    // passes meanwhile comes through onIdle.
    virtual float secondsUntilDue() const { return 0.0f; }
    // Seconds that passed without a frame; only called while secondsUntilDue is above 0.
    virtual void onIdle(float seconds) { (void)seconds; }
};

} // namespace tarn
