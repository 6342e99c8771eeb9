#include "actions/ActionManager.h"

#include "actions/Action.h"
#include "core/Log.h"
#include "scene/Node.h"

#include <algorithm>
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
        append(action);
    }
}

void ActionManager::removeTarget(Node* node) {
    if (updating) {
        // Most nodes leaving the stage run nothing and have nothing queued: then there is nothing
        // to remove when the pass ends either.
        const bool queuedForNode = std::any_of(pending.begin(), pending.end(), [node](const auto& operation) {
            const auto* add = dynamic_cast<const AddAction*>(operation.get());
            return add != nullptr && add->action->getTarget().get() == node;
        });
        if (queuedForNode || hasAction(node)) {
            pending.push_back(std::make_unique<RemoveTarget>(node));
        }
    } else {
        removeActionsOf(node);
    }
}

bool ActionManager::hasAction(Node* node) const {
    return actionCounts.count(node) != 0;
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
    // The list is compacted as it is walked: the actions that go on move down over the slots of the
    // finished ones, so that many finishing together cost one walk. Nothing is appended during the
    // walk (additions are queued), and the slots between the two positions are only ever empty.
    size_t kept = 0;
    for (size_t position = 0; position < actions.size(); ++position) {
        Action* action = actions[position].action.get();
        action->step(dt);
        if (!action->isDone()) {
            if (kept != position) {
                actions[kept] = std::move(actions[position]);
            }
            ++kept;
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
        std::unique_ptr<Action> finished = std::move(actions[position].action);
        forget(position);
        finished.reset();
    }
    actions.erase(actions.begin() + static_cast<std::ptrdiff_t>(kept), actions.end());
    updating = false;
    applyPending();
}

void ActionManager::applyPending() {
    std::vector<std::unique_ptr<ChangeOperation>> queued = std::move(pending);
    pending.clear();
    for (const auto& operation : queued) {
        if (auto* add = dynamic_cast<AddAction*>(operation.get())) {
            append(add->action);
        } else if (auto* remove = dynamic_cast<RemoveTarget*>(operation.get())) {
            removeActionsOf(remove->node);
        }
    }
}

void ActionManager::append(Action* action) {
    Node* target = action->getTarget().get();
    actions.push_back(Running{std::unique_ptr<Action>(action), target});
    ++actionCounts[target];
}

void ActionManager::forget(size_t position) {
    auto found = actionCounts.find(actions[position].target);
    if (found != actionCounts.end() && --found->second == 0) {
        actionCounts.erase(found);
    }
}

void ActionManager::removeActionsOf(Node* node) {
    auto found = actionCounts.find(node);
    if (found == actionCounts.end()) {
        return;
    }
    actionCounts.erase(found);
    // The list is whole again before any removed action is destroyed: releasing an action may
    // destroy its node, whose destructor asks for the removal of its own actions (and its children's).
    std::vector<std::unique_ptr<Action>> removed;
    size_t kept = 0;
    for (size_t i = 0; i < actions.size(); ++i) {
        if (actions[i].target == node) {
            removed.push_back(std::move(actions[i].action));
        } else {
            if (kept != i) {
                actions[kept] = std::move(actions[i]);
            }
            ++kept;
        }
    }
    actions.erase(actions.begin() + static_cast<std::ptrdiff_t>(kept), actions.end());
}

} // namespace tarn
