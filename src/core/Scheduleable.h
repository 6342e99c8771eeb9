#pragma once

namespace tarn {

// Anything the scheduler advances once per frame while it is registered there.
class Scheduleable {
public:
    virtual ~Scheduleable() = default;

    // dt: the seconds since the previous frame.
    virtual void onUpdate(float dt) { (void)dt; }
};

} // namespace tarn
