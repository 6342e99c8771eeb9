#pragma once

#include "render/SpriteFrame.h"
#include "scene/Node.h"

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace tarn {

// A node that shows a sequence of sprite frames at a fixed frame time, once or in a loop. While it
// is on the stage the scheduler advances it; every stage entry plays it again from its first frame.
class Animation : public Node {
public:
    Animation();

    // Appends a copy of the resource cache's frame of that name (an atlas sprite or an image path).
    void addFrame(std::string_view name);
    void setLoop(bool value);
    // Run once when a run that does not loop reaches its end, then forgotten.
    void setEndCallback(std::function<void()> callback);
    // Run at every update after a run that does not loop reached its end, until the animation is
    // restarted. It belongs to whoever plays the animation (a sprite), and it is the animation's
    // own: the node's finish callback also hears the end of every action run on the node, so an
    // owner that hung its reaction to the run's end there would react to a state switch as well.
    void setRunEndCallback(std::function<void()> callback);
    const std::function<void()>& getRunEndCallback() const { return runEndCallback; }

    bool isLoop() const { return loop; }
    float getFrameTime() const { return frameTime; }
    // The frames as drawn, at the node's size once one was set.
    const std::vector<SpriteFrame>& getFrames() const;

    // The node's attributes, then "frameTime" or "frame_time" and "loop".
    void loadAttributes(const std::map<std::string, Value>& attributes) override;
    // Only "frame" elements with a "filename", in document order; nothing else is read.
    void loadChildren(tinyxml2::XMLElement* element) override;
    void onSetup() override;
    void draw() override;
    void onEnterStage() override;
    void onExitStage() override;
    // Advances the time; at the end of a run that does not loop, runs the run-end callback and the
    // node's finish callback (at every update until the node is restarted), then the end callback
    // (once).
    void onUpdate(float dt) override;
    // What it shows changes only at the end of a frame: a loop of one frame (a piece at rest) never
    // needs another, a longer one at its next frame's end, a run that plays once at its end (its
    // callbacks), and after that never until it is restarted. The time slept meanwhile comes through
    // onIdle.
    float secondsUntilDue() const override;
    void onIdle(float seconds) override;

private:
    // The frame the current time shows.
    std::size_t frameIndex() const;
    // Brings the drawn copy of a frame to the node's size: a resize only marks the copies, and each
    // is scaled when it is next drawn or asked for, so that a piece placed on a board scales the one
    // frame it shows, not every frame of every animation it has.
    void sizeFrame(std::size_t index) const;

    bool loop = true;
    float frameTime = 1.0f / 60.0f;
    float elapsed = 0.0f;
    // A run that plays once has reported its end in an update since it was last started.
    bool endReported = false;
    mutable std::vector<SpriteFrame> frames;
    std::function<void()> endCallback;
    std::function<void()> runEndCallback;
    // The frames as the cache gave them. Every resize starts again from these: scaling the last
    // result instead would lose the geometry for good once a size of 0 flattened it.
    std::vector<SpriteFrame> sourceFrames;
};

} // namespace tarn
