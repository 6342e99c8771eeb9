#include "actions/ActionManager.h"

#include "actions/Action.h"
#include "core/Log.h"
#include "scene/Node.h"

#include <functional>
#include <utility>

namespace tarn {

ActionManager::ChangeOperation::~ChangeOperation() = default;

ActionManager* ActionManager::instance() {
    static ActionManager* manager = new ActionManager();
    return manager;
}

void ActionManager::addAction(Action* action) {
    if (!action) {
        log("ActionManager: a null action was added; ignored");
        return;
    }
    if (updating) {
        pending.push_back(std::make_unique<AddAction>(action));
    } else {
        actions.emplace_back(action);
    }
}

void ActionManager::removeTarget(Node* node) {
    if (updating) {
        pending.push_back(std::make_unique<RemoveTarget>(node));
    } else {
        removeActionsOf(node);
    }
}

bool ActionManager::hasAction(Node* node) const {
    for (const auto& action : actions) {
        if (action->getTarget().get() == node) {
            return true;
        }
    }
    return false;
}

void ActionManager::update(float dt) {
    // An action, callback or function that advanced the manager again would step actions twice.
    if (updating) {
        return;
    }
    // Whether another full sub-step follows is decided on the exact difference; the time left is
    // kept in single precision. The remainder is never dropped nor carried into the next frame.
    double exactLeft = dt;
    while (exactLeft > subStep) {
        pass(subStep);
        exactLeft = static_cast<double>(dt) - static_cast<double>(subStep);
        dt = static_cast<float>(exactLeft);
    }
    pass(dt);
}

void ActionManager::pass(float dt) {
    updating = true;
    size_t position = 0;
    while (position < actions.size()) {
        Action* action = actions[position].get();
        action->step(dt);
        if (!action->isDone()) {
            ++position;
            continue;
        }
        // The shared copy keeps the node alive through its callback, and the callback runs from a
        // copy, since it may replace the node's finish callback.
        if (std::shared_ptr<Node> node = action->getTarget()) {
            if (std::function<void()> callback = node->getFinishCallback()) {
                callback();
            }
        }
        // Out of the list before it is destroyed: the last reference to its node may go with it.
        std::unique_ptr<Action> finished = std::move(actions[position]);
        actions.erase(actions.begin() + static_cast<std::ptrdiff_t>(position));
        finished.reset();
    }
    updating = false;
    applyPending();
}

void ActionManager::applyPending() {
    std::vector<std::unique_ptr<ChangeOperation>> queued = std::move(pending);
    pending.clear();
    for (const auto& operation : queued) {
        if (auto* add = dynamic_cast<AddAction*>(operation.get())) {
            actions.emplace_back(add->action);
        } else if (auto* remove = dynamic_cast<RemoveTarget*>(operation.get())) {
            removeActionsOf(remove->node);
        }
    }
}

void ActionManager::removeActionsOf(Node* node) {
    // The list is whole again before any removed action is destroyed: releasing an action may
    // destroy its node, whose destructor asks for the removal of its own actions (and its children's).
    std::vector<std::unique_ptr<Action>> removed;
    size_t kept = 0;
    for (size_t i = 0; i < actions.size(); ++i) {
        if (actions[i]->getTarget().get() == node) {
            removed.push_back(std::move(actions[i]));
        } else {
            if (kept != i) {
                actions[kept] = std::move(actions[i]);
            }
            ++kept;
        }
    }
    actions.resize(kept);
}

} // namespace tarn
