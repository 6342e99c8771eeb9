#pragma once

#include "scene/Node.h"

namespace tarn {

// A short-lived node played from an effect file: it counts its time from when it enters the stage and
// reports itself finished after five seconds, or earlier once it is empty and invisible; its
// parent's draw pass then removes it. Every node of its subtree is removed the same way as soon as it
// is finished.
class Effect : public virtual Node {
public:
    // Empty and marked for automatic removal; the node loader fills it.
    Effect();
    ~Effect() override;

    // Joins the scheduler, so that its time runs.
    void onEnterStage() override;
    // Marks the whole subtree for automatic removal, once the children have entered too.
    void onAfterEnterStage() override;
    // Leaves the scheduler: an effect that enters again later must not count its time twice.
    void onExitStage() override;
    void onUpdate(float dt) override;
    // Its time is all it keeps: due when its duration runs out, so that a frame's draw pass removes it
    // also when the window rests, and never again once a frame has run past its end.
    float secondsUntilDue() const override;
    void onIdle(float seconds) override;
    // After more than its duration, or as a plain node: no children and invisible.
    bool isFinished() override;

    float getElapsed() const { return elapsed; }
    float getDuration() const { return duration; }

private:
    float elapsed = 0.0f;
    float duration = 5.0f;
    // A frame has run since the duration ran out: its draw pass has had the chance to remove it.
    bool endSeenByFrame = false;
};

} // namespace tarn
