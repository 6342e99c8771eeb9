/*
 * Routes the application's input through one screen and keeps the state around it: who captures
 * input, who has the text focus, what is being dragged, and which named state to return to.
 * Pointer calls try the capture node, then a running drag, then the ordinary node handling.
 * Capture and text focus are weak references that lapse when their node dies, while a drag holds
 * its node and former parent strongly. Hooks may change any of this while they run, hence the
 * local copies and repeated checks.
 */
#include "scene/Scene.h"

#include "core/Application.h"
#include "core/Log.h"

#include <glm/mat4x4.hpp>

#include <cmath>

namespace tarn {

Scene::Scene(Application* application) : application(application) {
    // Scene coordinates are design coordinates. Without an application (scenes built alone, as in
    // tests) there is no design size to take and the size stays zero.
    if (application) {
        setSize(designSizeOf(*application));
    }
}

std::shared_ptr<Node> Scene::getParent() {
    return nullptr;
}

bool Scene::keyDown(int key) {
    // A handler may drop the last outside reference to the scene; this one keeps it alive until
    // the method returns. The other input methods and reload do the same.
    std::shared_ptr<Node> self = keepAlive();
    // The scene itself as the capture or text-input node posts, instead of calling itself for ever.
    if (std::shared_ptr<Node> capture = captureNode.lock(); capture && capture.get() != this) {
        return capture->keyDown(key);
    }
    if (std::shared_ptr<Node> input = textInputNode.lock(); input && input.get() != this) {
        return input->keyDown(key);
    }
    return EventSource::keyDown(key);
}

void Scene::keyUp(int key) {
    std::shared_ptr<Node> self = keepAlive();
    if (std::shared_ptr<Node> capture = captureNode.lock(); capture && capture.get() != this) {
        capture->keyUp(key);
        return;
    }
    EventSource::keyUp(key);
}

void Scene::textInput(const std::string& utf8) {
    std::shared_ptr<Node> self = keepAlive();
    if (std::shared_ptr<Node> input = textInputNode.lock(); input && input.get() != this) {
        input->textInput(utf8);
        return;
    }
    EventSource::textInput(utf8);
}

void Scene::swipe(int) {}

void Scene::reload() {
    if (scenePath.empty()) {
        return;
    }
    std::shared_ptr<Node> self = keepAlive();
    // The order matters: the old children leave the stage while still attached, and the new ones
    // are all read before the scene enters again.
    exitStage();
    removeAllChildren();
    // The file is the whole truth about the scene's states: one it no longer has must not stay, and
    // the default is captured afresh when the scene enters again.
    states.clear();
    loadFromFile(scenePath);
    enterStage();
}

// Example: with the capture node's parent at (100, 50), unscaled and unrotated, the point (130,
// 70) becomes (30, 20).
glm::vec2 Scene::toCaptureSpace(const glm::vec2& point) const {
    std::shared_ptr<Node> capture = captureNode.lock();
    if (!capture) {
        return point;
    }
    std::shared_ptr<Node> captureParent = capture->getParent();
    if (!captureParent) {
        return point;
    }
    const glm::mat4 world = captureParent->getWorldMatrix();
    // A zero determinant has no inverse. One that is merely tiny passes this test but can still
    // overflow in the division, which the finiteness check below catches.
    if (glm::determinant(world) == 0.0f) {
        return point;
    }
    const glm::vec4 local = glm::inverse(world) * glm::vec4(point.x, point.y, 0.0f, 1.0f);
    if (!std::isfinite(local.x) || !std::isfinite(local.y)) {
        return point;
    }
    return glm::vec2(local.x, local.y);
}

void Scene::pointerDown(const glm::vec2& point) {
    std::shared_ptr<Node> self = keepAlive();
    // The scene itself needs no exception here, unlike in keyDown: the call goes to mouseDown, not
    // back to pointerDown.
    if (std::shared_ptr<Node> capture = captureNode.lock()) {
        capture->mouseDown(toCaptureSpace(point), BUTTON_LEFT);
        return;
    }
    Node::mouseDown(point, BUTTON_LEFT);
}

void Scene::pointerMove(const glm::vec2& point) {
    std::shared_ptr<Node> self = keepAlive();
    if (std::shared_ptr<Node> capture = captureNode.lock()) {
        capture->mouseMove(toCaptureSpace(point), BUTTON_LEFT);
        return;
    }
    // The local copy keeps the node alive through onDragOver, which may end the drag.
    if (std::shared_ptr<Node> dragged = dragNode) {
        dragged->setPosition(point);
        onDragOver(dragged, point);
        return;
    }
    Node::mouseMove(point, BUTTON_LEFT);
}

void Scene::pointerUp(const glm::vec2& point) {
    std::shared_ptr<Node> self = keepAlive();
    if (std::shared_ptr<Node> capture = captureNode.lock()) {
        capture->mouseUp(toCaptureSpace(point), BUTTON_LEFT);
        return;
    }
    if (dragNode) {
        drop(point);
        return;
    }
    Node::mouseUp(point, BUTTON_LEFT);
}

void Scene::drop(const glm::vec2& point) {
    // Local copies: the drop hooks may start another drag.
    std::shared_ptr<Node> dragged = std::move(dragNode);
    std::shared_ptr<Node> formerParent = std::move(dragParent);
    dragNode.reset();
    dragParent.reset();
    if (onDrop(dragged, point)) {
        // A target that took the node has given it a new parent already.
        removeChild(dragged);
        return;
    }
    // The stored position is in the former parent's space, so it goes back together with that
    // parent. A node that had none ends up outside the tree.
    dragged->setPosition(dragStartPosition.x, dragStartPosition.y);
    removeChild(dragged);
    if (formerParent) {
        formerParent->addChild(dragged);
    }
    // Runs last, so the hook finds the node back in its old place.
    dragged->onDragCancel();
}

void Scene::load(const std::string& path) {
    scenePath = path;
    loadFromFile(scenePath);
}

std::shared_ptr<Node> Scene::findNode(const std::string& nodeName) const {
    return findChild(nodeName, true);
}

void Scene::setState(const std::string& stateName, float time) {
    // Set first, so code run by the change already reads the new name. The stack is untouched;
    // only pushState adds to it.
    currentState = stateName;
    Node::setState(stateName, time);
}

void Scene::pushState() {
    if (!currentState.empty()) {
        stateStack.push_back(currentState);
    }
}

// Example: pushState in "default", then setState("menu"), then popState: the hook receives "menu",
// the current state becomes "default" and the stack is empty again.
void Scene::popState() {
    if (stateStack.empty()) {
        return;
    }
    onPopState(currentState);
    // The hook may have changed the stack.
    if (stateStack.empty()) {
        return;
    }
    currentState = stateStack.back();
    stateStack.pop_back();
    Node::setState(currentState, 0.5f);
}

void Scene::captureInput(const std::shared_ptr<Node>& node) {
    captureNode = node;
}

void Scene::releaseInput(const std::shared_ptr<Node>& node) {
    releaseInput(node.get());
}

void Scene::releaseInput(Node* node) {
    // Only addresses are compared and the argument is never dereferenced. A null argument matches
    // nothing, because the held node is tested first.
    std::shared_ptr<Node> capture = captureNode.lock();
    if (capture && capture.get() == node) {
        captureNode.reset();
    }
}

void Scene::setTextInput(const std::shared_ptr<Node>& node) {
    // A copy, since the blur hook may reset the very pointer the caller passed by reference. The
    // old node is still the registered one during its blur; the new one is registered before its
    // focus hook. Passing null just clears the focus.
    std::shared_ptr<Node> focused = node;
    if (std::shared_ptr<Node> old = textInputNode.lock()) {
        old->onTextInputBlur();
    }
    textInputNode = focused;
    if (focused) {
        focused->onTextInputFocus();
    }
}

void Scene::unsetTextInput(const std::shared_ptr<Node>& node) {
    std::shared_ptr<Node> focused = textInputNode.lock();
    if (!focused || focused != node) {
        return;
    }
    focused->onTextInputBlur();
    // Unless the blur hook moved the focus elsewhere.
    if (textInputNode.lock() == focused) {
        textInputNode.reset();
    }
}

void Scene::startDrag(const std::shared_ptr<Node>& node) {
    std::shared_ptr<Node> dragged = node;
    if (!dragged) {
        log("Scene::startDrag: no node to drag");
        return;
    }
    dragNode = dragged;
    // Parent, position and world position are all read before the node is moved, because drop
    // needs the first two to undo the drag and the world position places the node where it already
    // appeared.
    dragParent = dragged->getParent();
    dragStartPosition = dragged->getPosition();
    const glm::vec3 world = dragged->getWorldPosition();
    dragged->setPosition(world.x, world.y);
    addChild(dragged);
    dragged->onDragStart();
}

} // namespace tarn
