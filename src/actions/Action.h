#pragma once

#include "core/RecyclingPool.h"
#include "core/Value.h"

#include <map>
#include <memory>
#include <string>

namespace tinyxml2 {
class XMLElement;
} // namespace tinyxml2

namespace tarn {

class Node;

// A timed change of one node. Created with new; owned by the action manager once handed to it (or by
// a composite once handed to that). Actions live in recycled blocks: a move starts dozens of them.
class Action : public Recycled {
public:
    Action() = default;
    // Releases the target.
    virtual ~Action();

    Action(const Action&) = delete;
    Action& operator=(const Action&) = delete;

    // Reads the action from its element of an action file: the attributes first, then each child
    // element, built through the action registry, as an inner action. Nothing for a null element.
    virtual void load(tinyxml2::XMLElement* element);
    // The action's own attributes, every value a STRING holding the attribute text.
    virtual void loadAttributes(const std::map<std::string, Value>& attributes);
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
    // Lets a composite mark one of its inner actions as not started, so that it is started afresh.
    static void clearStarted(Action& action) { action.started = false; }

    bool started = false;
    std::shared_ptr<Node> target;
};

} // namespace tarn
