#pragma once

#include "scene/Node.h"

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <memory>
#include <string>
#include <vector>

namespace tarn {

class Application;

// The root node of one screen: named states with a stack, input capture, the text-input node, drag
// and drop, and the scene file it can reload. The application hands it all input.
class Scene : public Node {
public:
    // The size becomes the application's design size (zero without one); the state is "default".
    explicit Scene(Application* application);

    // To the capture node, else the text-input node, else posted from the scene (false).
    bool keyDown(int key) override;
    // To the capture node, else posted.
    void keyUp(int key) override;
    // To the text-input node, else posted.
    void textInput(const std::string& utf8) override;
    // The gesture is ignored.
    void swipe(int direction) override;
    // Always empty: a scene is always a root.
    std::shared_ptr<Node> getParent() override;

    // Reads the scene file again (after the application emptied the document cache): the tree leaves
    // the stage, the children and the scene's named states go, the file is read and the scene enters
    // again. The current state name and the stack stay.
    virtual void reload();
    // Points in design coordinates.
    virtual void pointerDown(const glm::vec2& point);
    virtual void pointerUp(const glm::vec2& point);
    virtual void pointerMove(const glm::vec2& point);
    // Given the name of the state being left by popState.
    virtual void onPopState(const std::string& stateName) { (void)stateName; }
    // The application lost the focus.
    virtual void onPause() {}
    // The application is ending.
    virtual void onQuit() {}

    // Remembers the path and reads the file into the scene.
    void load(const std::string& path);
    // The first node of that name: direct children first, then depth first.
    std::shared_ptr<Node> findNode(const std::string& nodeName) const;
    void setState(const std::string& stateName, float time);
    void setState(const std::string& stateName) { setState(stateName, 0.5f); }
    // Pushes the current state's name; nothing when it is empty.
    void pushState();
    // Back to the state on top of the stack over 0.5 s; nothing when the stack is empty.
    void popState();
    // From now on the node takes every pointer call and key press, with points in its parent's space.
    void captureInput(const std::shared_ptr<Node>& node);
    // Ends the capture when that node holds it.
    void releaseInput(const std::shared_ptr<Node>& node);
    void releaseInput(Node* node);
    // Blurs the old text-input node and focuses the new one (also when they are the same).
    void setTextInput(const std::shared_ptr<Node>& node);
    // Blurs the node and forgets it when it has the focus.
    void unsetTextInput(const std::shared_ptr<Node>& node);
    // Lifts the node into the scene, where it follows the pointer until the next release.
    void startDrag(const std::shared_ptr<Node>& node);

    const std::string& getCurrentState() const { return currentState; }
    const std::vector<std::string>& getStateStack() const { return stateStack; }
    const std::string& getScenePath() const { return scenePath; }
    std::shared_ptr<Node> getCaptureNode() const { return captureNode.lock(); }
    std::shared_ptr<Node> getTextInputNode() const { return textInputNode.lock(); }
    std::shared_ptr<Node> getDragNode() const { return dragNode; }

protected:
    // A scene point in the space of the capture node's parent; unchanged without a parent or when
    // the way there cannot be inverted (an ancestor at scale 0).
    glm::vec2 toCaptureSpace(const glm::vec2& point) const;
    void drop(const glm::vec2& point);

    Application* application;
    std::vector<std::string> stateStack;
    std::string currentState = "default";
    std::string scenePath;
    std::weak_ptr<Node> captureNode;
    std::weak_ptr<Node> textInputNode;
    std::shared_ptr<Node> dragNode;
    std::shared_ptr<Node> dragParent;
    glm::vec3 dragStartPosition{0.0f};
};

} // namespace tarn
