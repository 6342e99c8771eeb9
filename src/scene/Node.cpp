/*
 * Edits the node tree and turns a node's placement into matrices. A structural change keeps the
 * owning child list, the children's raw parent pointers and hoveredChild in step, and counts the
 * change so that a running draw walk notices it. Hooks run in the middle of these operations and
 * may change the tree again, so the operations hold shared references to what they still need.
 * Placement setters mark the matrices out of date, getLocalMatrix rebuilds them on demand, and
 * world-space queries multiply local matrices up the parent chain.
 */
#include "scene/Node.h"

#include "actions/ActionManager.h"
#include "core/EventManager.h"
#include "core/Log.h"
#include "core/Scheduler.h"

#include <glm/gtc/matrix_transform.hpp>
#include <glm/mat4x4.hpp>

#include <algorithm>
#include <typeinfo>
#include <utility>

namespace tarn {

namespace {

// The degree-to-radian factor the game's rotations were made with, as a float.
constexpr float radiansPerDegree = 0.017453292f;

} // namespace

Node::Node() = default;

Node::Node(tinyxml2::XMLElement* element) {
    load(element);
}

Node::Node(const std::string& path) {
    loadFromFile(path);
}

Node::~Node() {
    if (stateRegistration) {
        unregisterStateDataSourceListener();
    }
    // The managers are given this node's raw address, so the node must be taken out of them before
    // its memory goes.
    ActionManager::instance()->removeTarget(this);
    EventManager::instance().removeSource(this);
    Scheduler::instance().remove(this);
    // A child that outlives this node (held by an action or by game code) must not point at it.
    for (const auto& child : children) {
        if (child->parent == this) {
            child->parent = nullptr;
        }
    }
}

// --- The tree ---

std::vector<std::shared_ptr<Node>>::iterator Node::findSlot(const Node* child) {
    // Compares addresses only. An iterator from here is invalid after the next change of the list,
    // so callers search again once hooks have run.
    return std::find_if(children.begin(), children.end(),
                        [child](const std::shared_ptr<Node>& slot) { return slot.get() == child; });
}

void Node::addChild(const std::shared_ptr<Node>& newChild) {
    // A copy: the caller's pointer may live in the list the detach below changes.
    std::shared_ptr<Node> child = newChild;
    if (!child) {
        log("Node::addChild: no node to add to \"%s\"", name.c_str());
        return;
    }
    // This also refuses adding a node to itself, because a node counts as part of its own subtree.
    if (isInSubtreeOf(*child)) {
        log("Node::addChild: \"%s\" cannot become a child inside its own subtree", child->name.c_str());
        return;
    }
    // The hooks below may drop the last outside reference to this node. The pointer is empty while
    // a constructor runs, as no shared pointer owns the node yet.
    std::shared_ptr<Node> self = keepAlive();
    // The previous parent may be this very node: adding an existing child again moves it to the
    // end of the list, so it is drawn last.
    if (std::shared_ptr<Node> previous = child->getParent()) {
        previous->detachChild(child);
    }
    child->parent = this;
    children.push_back(child);
    childrenChanged();
    // The parent is already set here, so stage hooks of the child can look upwards. A child still
    // marked as on stage, such as one moved over from another parent, does not enter a second
    // time.
    if (onStage && !child->onStage) {
        child->enterStage();
    }
    child->dirty = true;
    onChildAdded(child);
}

void Node::addChild(Node* child) {
    if (!child) {
        log("Node::addChild: no node to add to \"%s\"", name.c_str());
        return;
    }
    // This starts a new reference count. For a node that a shared pointer already owns, there
    // would be two counts and it would be deleted twice.
    addChild(std::shared_ptr<Node>(child));
}

void Node::removeChild(const std::shared_ptr<Node>& child) {
    // The returned reference is dropped, so the child dies unless someone else, or a running draw
    // walk, still holds it.
    detachChild(child.get());
}

void Node::removeChild(Node* child) {
    detachChild(child);
}

std::shared_ptr<Node> Node::detachChild(const std::shared_ptr<Node>& child) {
    return detachChild(child.get());
}

std::shared_ptr<Node> Node::detachChild(Node* child) {
    auto slot = findSlot(child);
    if (!child || slot == children.end()) {
        return nullptr;
    }
    std::shared_ptr<Node> self = keepAlive();
    // Taken before the erase, which may destroy the last other reference; the lines below and the
    // caller still use the node.
    std::shared_ptr<Node> removed = *slot;
    removed->parent = nullptr;
    children.erase(slot);
    childrenChanged();
    releaseRemoved(removed);
    if (hoveredChild == removed.get()) {
        hoveredChild = nullptr;
    }
    // Comes last, so the hook sees a list, a parent pointer and a hovered child that already
    // agree.
    onChildRemoved();
    return removed;
}

std::shared_ptr<Node> Node::replaceChild(const std::shared_ptr<Node>& oldChild,
                                         const std::shared_ptr<Node>& newChild) {
    // Copies, because either argument may be a reference to a slot that the steps below overwrite
    // or erase.
    std::shared_ptr<Node> old = oldChild;
    std::shared_ptr<Node> replacement = newChild;
    if (!old || findSlot(old.get()) == children.end()) {
        return nullptr;
    }
    if (!replacement) {
        log("Node::replaceChild: no replacement for \"%s\"", old->name.c_str());
        return nullptr;
    }
    if (isInSubtreeOf(*replacement)) {
        log("Node::replaceChild: \"%s\" cannot become a child inside its own subtree",
            replacement->name.c_str());
        return nullptr;
    }
    std::shared_ptr<Node> self = keepAlive();
    old->parent = nullptr;
    if (hoveredChild == old.get()) {
        hoveredChild = nullptr;
    }
    // Unlike in detachChild, the old child still sits in its slot while this hook runs, though its
    // parent is already cleared.
    onChildRemoved();
    if (std::shared_ptr<Node> previous = replacement->getParent()) {
        previous->detachChild(replacement);
    }
    // Found again: the hook or the detach (of a replacement that was a sibling) may have moved it.
    auto slot = findSlot(old.get());
    if (slot != children.end()) {
        *slot = replacement;
    } else {
        // A hook has already taken the old child out, so there is no slot left to fill and the
        // replacement goes on top.
        children.push_back(replacement);
    }
    childrenChanged();
    releaseRemoved(old);
    replacement->parent = this;
    if (onStage && !replacement->onStage) {
        replacement->enterStage();
    }
    onChildAdded(replacement);
    return old;
}

void Node::removeAllChildren() {
    std::shared_ptr<Node> self = keepAlive();
    // The node's own list is empty before any child is let go, so code run by a child's
    // destruction finds no half-cleared list.
    std::vector<std::shared_ptr<Node>> released = std::move(children);
    children.clear();
    childrenChanged();
    hoveredChild = nullptr;
    for (const auto& child : released) {
        if (child->parent == this) {
            child->parent = nullptr;
        }
        releaseRemoved(child);
    }
    // Children without another owner are destroyed here, after every parent pointer was cleared
    // and before the hook runs.
    released.clear();
    onChildRemoved();
}

bool Node::isInSubtreeOf(const Node& node) const {
    // Climbs the parent chain from this node, so the cost is the depth of the tree and not the
    // size of the subtree.
    for (const Node* ancestor = this; ancestor; ancestor = ancestor->parent) {
        if (ancestor == &node) {
            return true;
        }
    }
    return false;
}

std::shared_ptr<Node> Node::getFirstChild() const {
    return children.empty() ? nullptr : children.front();
}

std::shared_ptr<Node> Node::getLastChild() const {
    return children.empty() ? nullptr : children.back();
}

std::shared_ptr<Node> Node::findChild(const std::string& childName, bool recursive) const {
    for (const auto& child : children) {
        if (child->name == childName) {
            return child;
        }
    }
    // Direct children were all tried first, but deeper levels go branch by branch: with A/B/x and
    // C/x below this node, a search for x returns A/B/x although C/x is nearer.
    if (recursive) {
        for (const auto& child : children) {
            if (std::shared_ptr<Node> found = child->findChild(childName, true)) {
                return found;
            }
        }
    }
    return nullptr;
}

namespace {

// Every node of the subtrees below node that the predicate accepts, each followed by its own matches.
void collectSubtree(const std::vector<std::shared_ptr<Node>>& children, const Node::Predicate& predicate,
                    bool recursive, std::vector<std::shared_ptr<Node>>& found) {
    for (const auto& child : children) {
        if (predicate(child)) {
            found.push_back(child);
        }
        if (recursive) {
            // getChildren returns a copy that lives through the call. The first level is the
            // node's own list, so a predicate must not add or remove children there.
            collectSubtree(child->getChildren(), predicate, true, found);
        }
    }
}

} // namespace

std::vector<std::shared_ptr<Node>> Node::findChildrenByName(const std::string& childName,
                                                            bool recursive) const {
    std::vector<std::shared_ptr<Node>> found;
    collectSubtree(
        children, [&childName](const std::shared_ptr<Node>& child) { return child->getName() == childName; },
        recursive, found);
    return found;
}

std::vector<std::shared_ptr<Node>> Node::findChildrenByType(const std::type_info& type,
                                                            bool recursive) const {
    std::vector<std::shared_ptr<Node>> found;
    collectSubtree(
        children,
        [&type](const std::shared_ptr<Node>& child) {
            // typeid of a dereferenced polymorphic object gives its dynamic type. A subclass does
            // not match: asking for Image does not find an Image9.
            const Node& node = *child;
            return typeid(node) == type;
        },
        recursive, found);
    return found;
}

std::vector<std::shared_ptr<Node>> Node::findChildren(const Predicate& predicate, bool recursive,
                                                      bool visibleOnly) const {
    std::vector<std::shared_ptr<Node>> found;
    for (const auto& child : children) {
        // Visibility is not asked here, so an invisible child that matches is still returned at
        // any level the search reaches.
        if (predicate(child)) {
            found.push_back(child);
        }
        // Only the first level may look into invisible children; deeper down the search always
        // skips invisible subtrees.
        if (recursive && (!visibleOnly || child->visible)) {
            std::vector<std::shared_ptr<Node>> deeper = child->findChildren(predicate, true, true);
            found.insert(found.end(), deeper.begin(), deeper.end());
        }
    }
    return found;
}

bool Node::showOnlyChild(const std::string& childName) {
    bool found = false;
    // Several children may share the name and are then all shown; when none has it, all end up
    // hidden. A hidden hovered child is forgotten without its mouseLeave being called.
    for (const auto& child : children) {
        const bool shown = child->name == childName;
        child->visible = shown;
        found = found || shown;
        if (!shown && hoveredChild == child.get()) {
            hoveredChild = nullptr;
        }
    }
    return found;
}

std::shared_ptr<Node> Node::getParent() {
    // shared_from_this throws when no shared pointer owns the parent, so a parent that is still
    // being constructed cannot be asked for this way.
    return parent ? parent->shared_from_this() : nullptr;
}

std::vector<Node*> Node::getAncestors() const {
    std::vector<Node*> ancestors;
    for (Node* ancestor = parent; ancestor; ancestor = ancestor->parent) {
        ancestors.push_back(ancestor);
    }
    std::reverse(ancestors.begin(), ancestors.end());
    return ancestors;
}

bool Node::isFinished() {
    return children.empty() && !visible;
}

// --- Placement, appearance and flags ---

void Node::setPosition(const glm::vec2& point) {
    setPosition(point.x, point.y);
}

void Node::setPosition(float x, float y) {
    position.x = x;
    position.y = y;
    dirty = true;
}

void Node::setAnchor(const glm::vec2& point) {
    anchor.x = point.x;
    anchor.y = point.y;
    // Otherwise the next updateTransform would overwrite the anchor with half the size.
    centered = false;
    dirty = true;
}

void Node::setCenter(bool value) {
    if (centered == value) {
        return;
    }
    centered = value;
    // Turning centring off leaves the last anchor in place: a node of size 100 by 40 keeps (50,
    // 20).
    if (centered) {
        anchor.x = size.x * 0.5f;
        anchor.y = size.y * 0.5f;
    }
    dirty = true;
}

void Node::setSize(const glm::vec2& newSize) {
    size.x = newSize.x;
    size.y = newSize.y;
    // From now on the size counts as explicit; Image, for one, then stretches a new frame to it
    // instead of taking the frame's size. A centred anchor follows at the next updateTransform.
    sizeSet = true;
    onResize();
}

void Node::setAngle(float degrees) {
    angle = degrees;
    dirty = true;
}

void Node::rotate(float degrees) {
    angle += degrees;
    // One subtraction only: 350 plus 20 gives 10, but 300 plus 500 gives 440. Negative sums stay
    // negative.
    if (angle >= 360.0f) {
        angle -= 360.0f;
    }
    dirty = true;
}

void Node::setScale(const glm::vec2& factors) {
    scale.x = factors.x;
    scale.y = factors.y;
    dirty = true;
}

void Node::setColor(const Color& newColor) {
    color = newColor;
}

void Node::setMatrix(const glm::mat4& matrix) {
    customMatrix = matrix;
    hasCustomMatrix = true;
    dirty = true;
}

void Node::setName(const std::string& newName) {
    name = newName;
}

void Node::setVisible(bool value) {
    visible = value;
}

void Node::setEnabled(bool value) {
    enabled = value;
    onEnabledChanged();
}

void Node::setClipping(bool value) {
    clipping = value;
}

void Node::setFillParent(bool value) {
    fillParent = value;
}

void Node::setCenterParent(bool value) {
    centerParent = value;
}

void Node::setFitParent(bool value) {
    fitParent = value;
}

void Node::setParentAlign(HorizontalAlign value) {
    parentAlign = value;
}

void Node::setParentVAlign(VerticalAlign value) {
    parentVAlign = value;
}

void Node::setStateStop(bool value) {
    stateStop = value;
}

void Node::setAutoRemove(bool value, bool recursive) {
    autoRemove = value;
    // Reaches only the children present now; one added later keeps its own flag until this is
    // called again.
    if (recursive) {
        for (const auto& child : children) {
            child->setAutoRemove(value, true);
        }
    }
}

void Node::setWidgetPart(bool value) {
    widgetPart = value;
}

void Node::setStageBlocked(bool value) {
    stageBlocked = value;
}

void Node::setFinishCallback(std::function<void()> callback) {
    finishCallback = std::move(callback);
}

const NodeState* Node::findState(const std::string& stateName) const {
    auto found = states.find(stateName);
    // Points into the map, so it stays valid while other states are added but not once this entry
    // is erased.
    return found == states.end() ? nullptr : &found->second;
}

// --- Matrices and spaces ---

void Node::updateTransform() {
    if (centered) {
        anchor.x = size.x * 0.5f;
        anchor.y = size.y * 0.5f;
    }
    // Each call multiplies on the right, so a point goes through the steps in reverse: minus the
    // anchor, scaled, rotated, then moved. With position (100, 50), anchor (10, 10), scale 2 and
    // no angle, (10, 10) lands on (100, 50) and (0, 0) on (80, 30).
    glm::mat4 placement = glm::translate(glm::mat4(1.0f), position);
    // A full turn is skipped too, since its rounded sine would leave tiny residues and the exact
    // identity test below would fail.
    if (angle != 0.0f && angle != 360.0f) {
        placement = glm::rotate(placement, angle * radiansPerDegree, glm::vec3(0.0f, 0.0f, 1.0f));
    }
    placement = glm::scale(placement, scale);
    placement = glm::translate(placement, -anchor);
    // Taken before the custom matrix is multiplied in: it undoes the placement alone, and the
    // custom matrix has its own inverse.
    inverseLocalMatrix = glm::inverse(placement);
    if (hasCustomMatrix) {
        localMatrix = placement * customMatrix;
        inverseCustomMatrix = glm::inverse(customMatrix);
    } else {
        localMatrix = placement;
    }
    identityMatrix = localMatrix == glm::mat4(1.0f);
    dirty = false;
}

glm::mat4 Node::getLocalMatrix() {
    if (dirty) {
        updateTransform();
    }
    return localMatrix;
}

glm::vec2 Node::getCenter() const {
    return glm::vec2(size.x * 0.5f, size.y * 0.5f);
}

Rect Node::getRect() const {
    return Rect(position.x - anchor.x, position.y - anchor.y, size.x * scale.x, size.y * scale.y);
}

bool Node::intersects(const Node& other) const {
    // Each rectangle is in its own parent's space, so the answer is meaningful for siblings, or
    // where both parents share one space.
    return getRect().intersects(other.getRect());
}

// Only local matrices are cached. A moved ancestor therefore needs no marking of its descendants,
// at the price of one multiplication per level on each call.
glm::mat4 Node::getWorldMatrix() {
    // The root's matrix first, then each descendant's down to this node's.
    return parent ? parent->getWorldMatrix() * getLocalMatrix() : getLocalMatrix();
}

glm::vec2 Node::localToWorld(const glm::vec2& point) {
    const glm::vec4 world = getWorldMatrix() * glm::vec4(point.x, point.y, 0.0f, 1.0f);
    return glm::vec2(world.x, world.y);
}

glm::vec3 Node::getWorldPosition() {
    if (!parent) {
        return position;
    }
    // The position is already in the parent's space, so this node's own matrix is left out.
    const glm::vec4 world = parent->getWorldMatrix() * glm::vec4(position, 1.0f);
    return glm::vec3(world);
}

glm::vec3 Node::getWorldCenter() {
    // World position (100, 50), anchor (10, 10) and size 20 by 40 give (100, 60).
    return getWorldPosition() - anchor + glm::vec3(size.x * 0.5f, size.y * 0.5f, 0.0f);
}

} // namespace tarn
