#pragma once

#include "core/RecyclingPool.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

namespace tarn {

class Action;
class Node;

// Owns every running action and advances them once per frame in sub-steps of at most 1/120 s.
// Additions and removals requested while a pass walks the actions are queued and applied, in request
// order, once that pass is over.
class ActionManager {
public:
    // A change requested during a pass.
    class ChangeOperation {
    public:
        virtual ~ChangeOperation();
    };

    // Appends the action; the operation does not own it.
    class AddAction : public ChangeOperation {
    public:
        explicit AddAction(Action* action) : action(action) {}

        Action* action;
    };

    // Removes and destroys every action of the node; the node is only compared, never touched.
    class RemoveTarget : public ChangeOperation {
    public:
        explicit RemoveTarget(Node* node) : node(node) {}

        Node* node;
    };

    // The longest step an action ever sees: the single-precision number just below 1/120 s (not the
    // nearest one, 0.0083333338), so that timings match those the game's animations were tuned with.
    static constexpr float subStep = 0.0083333328f;

    // Made on first use and never freed.
    static ActionManager* instance();

    ActionManager(const ActionManager&) = delete;
    ActionManager& operator=(const ActionManager&) = delete;

    // Takes ownership of an action that has been started on its target.
    void addAction(Action* action);
    // Removes and destroys every running action of the node, without finish callbacks.
    void removeTarget(Node* node);
    // Whether a running action has that target; queued additions do not count.
    bool hasAction(Node* node) const;
    // Whether any action runs or waits to be added: the next update changes something.
    bool hasActions() const { return !actions.empty() || !pending.empty(); }
    // Advances every action by dt seconds: full sub-steps while more than one is left, then one pass
    // with the rest (one pass with 0 for a frame of 0).
    void update(float dt);

private:
    ActionManager() = default;

    // Steps every action once; the finished ones call their node's finish callback and go.
    void pass(float dt);
    void applyPending();
    void append(Action* action);
    void removeActionsOf(Node* node);
    // Takes the action at that position out of the list's count; its slot is left to the caller.
    void forget(size_t position);

    // A running action and the node it was started on when handed over, which is what removeTarget
    // and the counts go by.
    struct Running {
        std::unique_ptr<Action> action;
        Node* target;
    };

    std::vector<std::unique_ptr<ChangeOperation>> pending;
    std::vector<Running> actions;
    // How many running actions each node has, so that a node without any (most nodes, each of which
    // asks when it is destroyed) costs a lookup rather than a scan of the list. Its entries are
    // recycled: a node's first action then allocates nothing.
    std::unordered_map<const Node*, size_t, std::hash<const Node*>, std::equal_to<const Node*>,
                       RecycledAllocator<std::pair<const Node* const, size_t>>>
        actionCounts;
    bool updating = false;
};

} // namespace tarn
