// Hit tests, pointer routing, hovering, scrolling and the drop questions of the node.
//
// Overrides of the routed calls (widgets, game nodes) and the scripts they run execute inside the
// routing, and may remove the node they are called on, its children or the whole scene. Every node
// the routing is about to call is therefore held by a shared reference for the duration of the call,
// and child lists are walked on copies.

#include "core/Event.h"
#include "core/EventManager.h"
#include "scene/Node.h"

namespace tarn {

bool Node::hitTest(const glm::vec2& point, glm::vec4& local) const {
    local = inverseLocalMatrix * glm::vec4(point.x, point.y, 0.0f, 1.0f);
    // A node without area (an effect played at a point) would otherwise take every press that lands
    // exactly on its position from whatever lies beneath.
    if (size.x <= 0.0f || size.y <= 0.0f) {
        return false;
    }
    return local.x >= 0.0f && local.x <= size.x && local.y >= 0.0f && local.y <= size.y;
}

bool Node::hitTest(const glm::vec2& point) const {
    glm::vec4 local;
    return hitTest(point, local);
}

glm::vec2 Node::toChildSpace(const glm::vec4& local) const {
    if (hasCustomMatrix) {
        const glm::vec4 inner = inverseCustomMatrix * local;
        return glm::vec2(inner.x, inner.y);
    }
    return glm::vec2(local.x, local.y);
}

std::shared_ptr<Node> Node::childAt(const glm::vec2& point) const {
    for (auto child = children.rbegin(); child != children.rend(); ++child) {
        if ((*child)->enabled && (*child)->visible && !(*child)->leaving && (*child)->hitTest(point)) {
            return *child;
        }
    }
    return nullptr;
}

template <typename PointerEvent>
void Node::routeButton(const glm::vec2& point, eButtonName button,
                       void (Node::*routed)(const glm::vec2&, eButtonName)) {
    glm::vec4 local;
    if (!hitTest(point, local)) {
        return;
    }
    std::shared_ptr<Node> self = keepAlive();
    EventManager::instance().post(new PointerEvent(this, glm::vec2(local.x, local.y)));
    const glm::vec2 inner = toChildSpace(local);
    if (std::shared_ptr<Node> child = childAt(inner)) {
        (child.get()->*routed)(inner, button);
    }
}

void Node::mouseDown(const glm::vec2& point, eButtonName button) {
    routeButton<MouseDownEvent>(point, button, &Node::mouseDown);
}

void Node::mouseUp(const glm::vec2& point, eButtonName button) {
    routeButton<MouseUpEvent>(point, button, &Node::mouseUp);
}

void Node::mouseMove(const glm::vec2& point, eButtonName button) {
    glm::vec4 local;
    hitTest(point, local);
    std::shared_ptr<Node> self = keepAlive();
    EventManager::instance().post(new MouseMoveEvent(this, glm::vec2(local.x, local.y)));
    const glm::vec2 inner = toChildSpace(local);
    std::shared_ptr<Node> child = childAt(inner);
    if (!child) {
        leaveHoveredChild();
        return;
    }
    if (hoveredChild != child.get()) {
        leaveHoveredChild();
        // The leave hooks may have changed the children; only a child still in the list is hovered.
        if (findSlot(child.get()) == children.end()) {
            return;
        }
        hoveredChild = child.get();
        child->mouseEnter();
    }
    child->mouseMove(inner, button);
}

void Node::leaveHoveredChild() {
    if (!hoveredChild) {
        return;
    }
    auto slot = findSlot(hoveredChild);
    hoveredChild = nullptr;
    if (slot != children.end()) {
        std::shared_ptr<Node> left = *slot;
        left->mouseLeave();
    }
}

void Node::mouseEnter() {
    EventManager::instance().post(new MouseEnterEvent(this));
}

void Node::mouseLeave() {
    std::shared_ptr<Node> self = keepAlive();
    EventManager::instance().post(new MouseLeaveEvent(this));
    leaveHoveredChild();
}

void Node::scroll(const glm::vec2& delta) {
    std::shared_ptr<Node> self = keepAlive();
    EventManager::instance().post(new ScrollEvent(this, delta));
    if (hoveredChild) {
        auto slot = findSlot(hoveredChild);
        if (slot != children.end()) {
            std::shared_ptr<Node> hovered = *slot;
            hovered->scroll(delta);
        }
    }
}

bool Node::routeDropQuestion(const std::shared_ptr<Node>& dragged, const glm::vec2& point,
                             bool (Node::*question)(const std::shared_ptr<Node>&, const glm::vec2&)) {
    glm::vec4 local;
    if (!hitTest(point, local)) {
        return false;
    }
    std::shared_ptr<Node> self = keepAlive();
    const glm::vec2 inner = toChildSpace(local);
    const std::vector<std::shared_ptr<Node>> snapshot = children;
    for (auto child = snapshot.rbegin(); child != snapshot.rend(); ++child) {
        if ((*child)->enabled && (*child)->visible && (*child)->hitTest(inner) &&
            (child->get()->*question)(dragged, inner)) {
            return true;
        }
    }
    return false;
}

bool Node::onDragOver(const std::shared_ptr<Node>& dragged, const glm::vec2& point) {
    return routeDropQuestion(dragged, point, &Node::onDragOver);
}

bool Node::onDrop(const std::shared_ptr<Node>& dragged, const glm::vec2& point) {
    return routeDropQuestion(dragged, point, &Node::onDrop);
}

} // namespace tarn
