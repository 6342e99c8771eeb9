#include "scene/Node.h"

#include "actions/Action.h"
#include "actions/ActionManager.h"
#include "core/EventManager.h"
#include "core/Log.h"
#include "core/Scheduler.h"

#include <utility>

namespace tarn {

Node::Node() = default;

Node::~Node() {
    ActionManager::instance()->removeTarget(this);
    EventManager::instance().removeSource(this);
    Scheduler::instance().remove(this);
}

void Node::setup() {
    if (!isSetUp) {
        onSetup();
        isSetUp = true;
    }
}

void Node::enterStage() {
    if (!isSetUp) {
        setup();
    }
    if (!onStage) {
        onStage = true;
        onEnterStage();
    }
    onAfterEnterStage();
}

void Node::exitStage() {
    onExitStage();
    onStage = false;
    ActionManager::instance()->removeTarget(this);
}

void Node::render() {
    if (!isSetUp) {
        setup();
    }
}

void Node::runAction(Action* action) {
    if (!action) {
        log("Node: no action to run");
        return;
    }
    // Owned here until the manager has it, so that a node without shared ownership (which cannot run
    // actions) does not leak it on the way out.
    std::unique_ptr<Action> owned(action);
    owned->start(shared_from_this());
    ActionManager::instance()->addAction(owned.release());
}

void Node::setFinishCallback(std::function<void()> callback) {
    finishCallback = std::move(callback);
}

} // namespace tarn
