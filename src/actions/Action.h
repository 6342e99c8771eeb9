#pragma once

#include <memory>

namespace tarn {

class Node;

// A timed change of one node. Created with new; owned by the action manager once handed to it (or by
// a composite once handed to that).
class Action {
public:
    Action() = default;
    // Releases the target.
    virtual ~Action();

    Action(const Action&) = delete;
    Action& operator=(const Action&) = delete;

    // Takes an inner action from a child element. Only composites keep it; any other action disposes
    // of it at once, as it owns it from this call on.
    virtual void addInner(Action* inner);
    // Starts over from the beginning.
    virtual void reset();
    // Jumps to the end.
    virtual void finish();
    virtual bool isDone() const;
    // Advances by dt seconds.
    virtual void step(float dt);

    // Makes the node the target (it lives at least as long as the action), marks the action started
    // and resets it.
    void start(const std::shared_ptr<Node>& target);
    std::shared_ptr<Node> getTarget() const { return target; }
    bool isStarted() const { return started; }

protected:
    bool started = false;
    std::shared_ptr<Node> target;
};

} // namespace tarn
