#pragma once

#include "core/EventSource.h"
#include "core/Scheduleable.h"

#include <functional>
#include <memory>

namespace tarn {

class Action;

// The scene-graph node, reduced for now to what events, the scheduler and actions need of it: its
// unregistration on destruction, running actions, its finish callback and the set-up and stage
// walks of a childless node. Nodes are always owned by std::shared_ptr.
class Node : public std::enable_shared_from_this<Node>, public EventSource, public Scheduleable {
public:
    Node();
    // Removes the node's actions, its listeners and its scheduler registration.
    ~Node() override;

    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

    // Runs onSetup the first time only.
    void setup();
    // Sets the node up when it is not yet; onEnterStage when it was off stage, then onAfterEnterStage
    // every time.
    void enterStage();
    // onExitStage, then the node's actions are removed.
    void exitStage();
    // Sets the node up when it is not yet; nothing is drawn yet.
    void render();

    // Starts the action on this node and hands it to the action manager, which owns it from then on.
    // The node must be owned by a std::shared_ptr.
    void runAction(Action* action);

    // Called by the action manager each time one of the node's actions finishes.
    void setFinishCallback(std::function<void()> callback);
    const std::function<void()>& getFinishCallback() const { return finishCallback; }

    bool isOnStage() const { return onStage; }

    virtual void onSetup() {}
    virtual void onEnterStage() {}
    virtual void onAfterEnterStage() {}
    virtual void onExitStage() {}
    void onUpdate(float dt) override { (void)dt; }

protected:
    bool isSetUp = false;
    bool onStage = false;
    std::function<void()> finishCallback;
};

} // namespace tarn
