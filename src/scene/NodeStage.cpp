// Set-up, entering and leaving the stage, the draw pass, the layout against the parent and actions.
//
// Hooks run during these walks may add, remove or release nodes: each walk holds the node it works
// on, walks its children as the list was when it began (a ChildWalk), and skips a child that an
// earlier hook took out.

#include "actions/Action.h"
#include "actions/ActionManager.h"
#include "actions/ActionRegistry.h"
#include "core/Log.h"
#include "core/Rect.h"
#include "render/BaseRender.h"
#include "scene/Effect.h"
#include "scene/Node.h"
#include "scene/SceneFile.h"

#include <algorithm>
#include <cmath>

namespace tarn {

namespace {

// Draw walks under way on this thread, and the nodes taken out of child lists meanwhile.
thread_local int drawWalks = 0;
// The product of the colours of the nodes the draw walk is inside, as the renderer multiplies them.
thread_local Color drawnColor(0xFFFFFFFFu);

std::vector<std::shared_ptr<Node>>& releasedDuringDraw() {
    thread_local std::vector<std::shared_ptr<Node>> released;
    return released;
}

std::vector<std::shared_ptr<Node>>& walkStack() {
    // Nodes belong to the main thread; one stack per thread keeps the walks of any other thread (tests
    // that build trees on workers) apart all the same.
    thread_local std::vector<std::shared_ptr<Node>> snapshots;
    return snapshots;
}

} // namespace

Node::ChildWalk::ChildWalk(const std::vector<std::shared_ptr<Node>>& children)
    : snapshots(walkStack()), first(snapshots.size()), count(children.size()) {
    snapshots.insert(snapshots.end(), children.begin(), children.end());
}

Node::ChildWalk::~ChildWalk() {
    while (snapshots.size() > first) {
        // Taken out before it is released: the node it may destroy can run walks of its own, which
        // must find the stack consistent.
        std::shared_ptr<Node> released = std::move(snapshots.back());
        snapshots.pop_back();
    }
}

Node::DrawWalk::DrawWalk() {
    ++drawWalks;
}

Node::DrawWalk::~DrawWalk() {
    if (--drawWalks > 0) {
        return;
    }
    std::vector<std::shared_ptr<Node>>& released = releasedDuringDraw();
    while (!released.empty()) {
        // Taken out before it is released, as in a child walk.
        std::shared_ptr<Node> last = std::move(released.back());
        released.pop_back();
    }
}

void Node::releaseRemoved(std::shared_ptr<Node> removed) {
    if (drawWalks > 0 && removed) {
        releasedDuringDraw().push_back(std::move(removed));
    }
}

void Node::setup() {
    std::shared_ptr<Node> self = keepAlive();
    ChildWalk walk(children);
    for (std::size_t i = 0; i < walk.size(); ++i) {
        if (Node* child = walk[i]; child->parent == this) {
            child->setup();
        }
    }
    if (!isSetUp) {
        // Set up only after the hook: a hook that (re)loads the node clears the mark, and must not
        // make the hook run again at every frame.
        onSetup();
        isSetUp = true;
    }
}

void Node::enterStage() {
    if (stageBlocked) {
        return;
    }
    std::shared_ptr<Node> self = keepAlive();
    if (!isSetUp) {
        setup();
    }
    if (!onStage) {
        onStage = true;
        onEnterStage();
        layoutInParent(glm::vec2(size.x, size.y));
        captureDefaultState(false);
        if (!actionFile.empty()) {
            startActionFile();
        }
        if (!stateDataSource.empty()) {
            registerStateDataSourceListener();
        }
    }
    ChildWalk walk(children);
    for (std::size_t i = 0; i < walk.size(); ++i) {
        if (Node* child = walk[i]; child->parent == this) {
            child->enterStage();
        }
    }
    onAfterEnterStage();
}

void Node::exitStage() {
    std::shared_ptr<Node> self = keepAlive();
    onExitStage();
    onStage = false;
    ActionManager::instance()->removeTarget(this);
    if (!stateDataSource.empty() && stateRegistration) {
        unregisterStateDataSourceListener();
    }
    ChildWalk walk(children);
    for (std::size_t i = 0; i < walk.size(); ++i) {
        if (Node* child = walk[i]; child->parent == this) {
            child->exitStage();
        }
    }
}

void Node::render() {
    if (!isSetUp) {
        std::shared_ptr<Node> self = keepAlive();
        setup();
    }
    if (!visible) {
        return;
    }
    DrawWalk drawing;
    if (dirty) {
        updateTransform();
    }
    const Color outerColor = drawnColor;
    drawnColor = drawnColor.multiply(color);
    beginDraw();
    draw();
    bool childFinished = false;
    // The children the walk began with: one added meanwhile is drawn from the next pass on.
    std::size_t end = children.size();
    for (std::size_t i = 0; i < end && i < children.size(); ++i) {
        Node* child = children[i].get();
        const std::uint32_t version = childrenVersion;
        child->render();
        // Alive still: a node taken out during the draw is released only when the walk ends.
        if (child->autoRemove && child->isFinished()) {
            childFinished = true;
        }
        if (childrenVersion != version) {
            // Go on after the child just drawn, or at the one that took its place, with as many
            // children left as there were.
            const std::size_t left = end - i - 1;
            auto slot = findSlot(child);
            if (slot != children.end()) {
                i = static_cast<std::size_t>(slot - children.begin());
                end = i + 1 + left;
            } else {
                end = i + left;
                --i;
            }
        }
    }
    postDraw();
    endDraw();
    drawnColor = outerColor;
    if (childFinished) {
        removeFinishedChildren();
    }
}

bool Node::isDrawnTransparent() {
    return drawnColor.alpha() == 0;
}

void Node::removeFinishedChildren() {
    std::vector<std::shared_ptr<Node>> finished;
    for (const auto& child : children) {
        if (child->autoRemove && child->isFinished()) {
            finished.push_back(child);
        }
    }
    // A finished child is discarded for good: it leaves the stage while still in the list (its exit
    // hooks may look up its parent), so that the actions of its subtree, which would keep it alive
    // and animated for ever (an effect's repeating part), and its bindings go.
    for (const auto& child : finished) {
        if (child->parent == this && child->onStage) {
            child->exitStage();
        }
    }
    for (const auto& child : finished) {
        auto slot = findSlot(child.get());
        if (slot == children.end()) {
            continue;
        }
        children.erase(slot);
        childrenChanged();
        releaseRemoved(child);
        child->parent = nullptr;
        if (hoveredChild == child.get()) {
            hoveredChild = nullptr;
        }
    }
}

void Node::layoutInParent(const glm::vec2& ownSize) {
    if (!parent) {
        return;
    }
    const glm::vec2 parentSize(parent->size.x, parent->size.y);
    if (fillParent) {
        size.x = parentSize.x;
        size.y = parentSize.y;
        sizeSet = true;
        onResize();
        position.x = 0.0f;
        position.y = 0.0f;
        anchor.x = 0.0f;
        anchor.y = 0.0f;
        centered = false;
        dirty = true;
    } else if (centerParent) {
        position.x = parentSize.x * 0.5f;
        position.y = parentSize.y * 0.5f;
        anchor.x = ownSize.x * 0.5f;
        anchor.y = ownSize.y * 0.5f;
        centered = false;
        dirty = true;
    } else if (fitParent) {
        position.x = parentSize.x * 0.5f;
        position.y = parentSize.y * 0.5f;
        const float own = ownSize.x / ownSize.y;
        const float available = parentSize.x / parentSize.y;
        glm::vec2 fitted = parentSize;
        if (own < available) {
            fitted = glm::vec2(parentSize.x, parentSize.x / own);
        } else if (own > available) {
            fitted = glm::vec2(parentSize.y * own, parentSize.y);
        }
        // Without an aspect (0 / 0) there is nothing to keep, and a side of zero would stretch the
        // other to infinity: the size is left alone in both cases.
        if (!std::isnan(own) && !std::isnan(available) && std::isfinite(fitted.x) &&
            std::isfinite(fitted.y)) {
            size.x = fitted.x;
            size.y = fitted.y;
            sizeSet = true;
            onResize();
        }
        anchor.x = size.x * 0.5f;
        anchor.y = size.y * 0.5f;
        centered = false;
        dirty = true;
    } else {
        switch (parentAlign) {
        case HorizontalAlign::Left:
            position.x = -anchor.x;
            dirty = true;
            break;
        case HorizontalAlign::Right:
            position.x = parentSize.x - ownSize.x - anchor.x;
            dirty = true;
            break;
        case HorizontalAlign::Center:
            position.x = (parentSize.x - ownSize.x) * 0.5f - anchor.x;
            dirty = true;
            break;
        case HorizontalAlign::None:
            break;
        }
        switch (parentVAlign) {
        case VerticalAlign::Top:
            position.y = -anchor.y;
            dirty = true;
            break;
        case VerticalAlign::Bottom:
            position.y = parentSize.y - ownSize.y - anchor.y;
            dirty = true;
            break;
        case VerticalAlign::Center:
            position.y = (parentSize.y - ownSize.y) * 0.5f - anchor.y;
            dirty = true;
            break;
        case VerticalAlign::None:
            break;
        }
    }
}

void Node::relayout() {
    layoutInParent(glm::vec2(size.x, size.y));
}

void Node::beginDraw() {
    Render* renderer = BaseRender::current();
    if (!renderer) {
        return;
    }
    if (clipping) {
        renderer->pushClip();
        // In the parent's drawing space: anchor, scale, angle and the custom matrix do not apply.
        renderer->setClip(Rect(position.x, position.y, size.x, size.y), false);
    }
    // Saved either way, so that what the node's drawing does to them stays its own; a container that
    // neither moves nor tints (most of them) multiplies by nothing.
    renderer->pushTransform();
    if (!identityMatrix) {
        renderer->multiplyTransform(localMatrix);
    }
    renderer->pushColor();
    if (color.value != 0xFFFFFFFFu) {
        renderer->multiplyColor(color);
    }
}

void Node::endDraw() {
    Render* renderer = BaseRender::current();
    if (!renderer) {
        return;
    }
    renderer->popColor();
    renderer->popTransform();
    if (clipping) {
        renderer->popClip();
    }
}

void Node::startActionFile() {
    if (const NodeState* initial = findState("default")) {
        const NodeState copy = *initial;
        copy.applyTo(*this);
    }
    ActionManager::instance()->removeTarget(this);
    tinyxml2::XMLElement* root = SceneFile::root(actionFile);
    Action* action = root ? ActionRegistry::instance()->create(root) : nullptr;
    if (!action) {
        log("Node: no action in \"%s\" for \"%s\"; nothing started", actionFile.c_str(), name.c_str());
        return;
    }
    runAction(action);
}

void Node::runAction(Action* action) {
    if (!action) {
        log("Node::runAction: no action to run on \"%s\"", name.c_str());
        return;
    }
    // Owned here until the manager has it, so that a node without shared ownership (which cannot run
    // actions) does not leak it on the way out.
    std::unique_ptr<Action> owned(action);
    owned->start(shared_from_this());
    ActionManager::instance()->addAction(owned.release());
}

std::shared_ptr<Effect> Node::playEffect(const std::string& path, const glm::vec2& point) {
    auto effect = std::make_shared<Effect>();
    effect->loadFromFile(path);
    if (!effect->isCentered()) {
        effect->setCenter(true);
    }
    effect->setPosition(point);
    addChild(effect);
    effect->setStateStop(true);
    return effect;
}

std::shared_ptr<Effect> Node::playEffect(const std::string& path) {
    return playEffect(path, getCenter());
}

} // namespace tarn
