#pragma once

// The scene-graph node. Its implementation is spread over four sources by topic:
//   Node.cpp        construction, destruction, the tree, placement and the matrices
//   NodeInput.cpp   hit tests, pointer routing, hovering, scrolling and drop questions
//   NodeStage.cpp   set-up, entering and leaving the stage, the draw pass, layout, actions
//   NodeLoading.cpp scene files, attributes, named states and the state binding

#include "core/Color.h"
#include "core/EventManager.h"
#include "core/EventSource.h"
#include "core/Keys.h"
#include "core/Rect.h"
#include "core/Scheduleable.h"
#include "core/Value.h"
#include "scene/NodeState.h"

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

namespace tinyxml2 {
class XMLElement;
}

namespace tarn {

class Action;
class Effect;

// A retained node: a placement in its parent's space, a size, a colour, flags, owned children in
// drawing order, named property states and virtual hooks. Nodes are always owned by std::shared_ptr:
// the tree operations, actions and the state binding take shared references from the node itself.
class Node : public std::enable_shared_from_this<Node>, public EventSource, public Scheduleable {
public:
    enum class HorizontalAlign { None = 0, Left = 1, Right = 2, Center = 3 };
    enum class VerticalAlign { None = 0, Top = 1, Bottom = 2, Center = 3 };

    using Predicate = std::function<bool(const std::shared_ptr<Node>&)>;

    Node();
    // Loads from the element (nothing for null).
    explicit Node(tinyxml2::XMLElement* element);
    // Loads from the scene file.
    explicit Node(const std::string& path);
    // Unbinds the state source, removes the node's actions, its listeners and its scheduler entry.
    // The children it releases stop pointing at it; onExitStage is not called.
    ~Node() override;

    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

    // --- Input (NodeInput.cpp). Points are in the parent's space. ---

    void mouseDown(const glm::vec2& point, eButtonName button) override;
    void mouseUp(const glm::vec2& point, eButtonName button) override;
    // Posts a move event whether or not the point is inside, and tracks the hovered child.
    void mouseMove(const glm::vec2& point, eButtonName button) override;
    // Follows the chain of hovered children; no hit test.
    void scroll(const glm::vec2& delta) override;

    // --- Loading (NodeLoading.cpp). ---

    // Reads the common attributes; a subclass calls this first, then reads its own from the map.
    virtual void loadAttributes(const std::map<std::string, Value>& attributes);
    // Reads "state" elements and makes child nodes of every other element through the factory.
    virtual void loadChildren(tinyxml2::XMLElement* element);

    // The parent, empty at the root.
    virtual std::shared_ptr<Node> getParent();

    // --- Hooks; the defaults do nothing unless said otherwise. ---

    // Once per node before its first use, children before their parent.
    virtual void onSetup() {}
    // The node's own drawing, under its matrix and colour, before its children.
    virtual void draw() {}
    // After the children were drawn.
    virtual void postDraw() {}
    virtual void onEnterStage() {}
    // After the children entered the stage.
    virtual void onAfterEnterStage() {}
    virtual void onExitStage() {}
    virtual void onChildAdded(const std::shared_ptr<Node>& child) { (void)child; }
    virtual void onChildRemoved() {}
    // After every size change.
    virtual void onResize() {}
    virtual void onEnabledChanged() {}
    // The node became, or stopped being, the scene's text-input node.
    virtual void onTextInputFocus() {}
    virtual void onTextInputBlur() {}
    // Reached only while the node is registered with the scheduler.
    void onUpdate(float dt) override { (void)dt; }
    // Posts MouseEnterEvent.
    virtual void mouseEnter();
    // Posts MouseLeaveEvent, then the hovered chain below leaves too.
    virtual void mouseLeave();
    // Whether some node under the point takes the dragged node; the plain node never does itself.
    virtual bool onDrop(const std::shared_ptr<Node>& dragged, const glm::vec2& point);
    virtual void onDragStart() {}
    virtual void onDragCancel() {}
    virtual bool onDragOver(const std::shared_ptr<Node>& dragged, const glm::vec2& point);
    // True when the node has no children and is invisible; the draw pass removes a finished node
    // that has autoRemove set.
    virtual bool isFinished();

    // --- The tree (Node.cpp). Children are compared by identity. ---

    // Detaches the child from its previous parent, appends it (drawn on top) and lets it enter the
    // stage when this node is on stage.
    void addChild(const std::shared_ptr<Node>& child);
    // Takes ownership of a node that no shared pointer owns yet.
    void addChild(Node* child);
    void removeChild(const std::shared_ptr<Node>& child);
    void removeChild(Node* child);
    // As removeChild, and returns the child (empty when it was none) so that it survives.
    std::shared_ptr<Node> detachChild(const std::shared_ptr<Node>& child);
    std::shared_ptr<Node> detachChild(Node* child);
    // Puts the replacement into old's slot and returns old; empty and no change when old is no child.
    std::shared_ptr<Node> replaceChild(const std::shared_ptr<Node>& old,
                                       const std::shared_ptr<Node>& replacement);
    // Releases every child (which stop pointing here), then onChildRemoved once. Nothing leaves the
    // stage.
    void removeAllChildren();
    std::vector<std::shared_ptr<Node>> getChildren() const { return children; }
    std::shared_ptr<Node> getFirstChild() const;
    std::shared_ptr<Node> getLastChild() const;
    // The first direct child of that name; with recursive, then each child's subtree in list order.
    std::shared_ptr<Node> findChild(const std::string& name, bool recursive) const;
    // Pre-order: each match is followed by the matches of its own subtree.
    std::vector<std::shared_ptr<Node>> findChildrenByName(const std::string& name, bool recursive) const;
    // Children whose dynamic type is exactly the type.
    std::vector<std::shared_ptr<Node>> findChildrenByType(const std::type_info& type, bool recursive) const;
    // With visibleOnly the search does not descend into invisible children; below the first level it
    // always descends, into visible children only.
    std::vector<std::shared_ptr<Node>> findChildren(const Predicate& predicate, bool recursive,
                                                    bool visibleOnly) const;
    // Shows the children of that name and hides every other; true when one had the name.
    bool showOnlyChild(const std::string& name);
    // Root first, the direct parent last.
    std::vector<Node*> getAncestors() const;

    // --- Placement, appearance and flags (Node.cpp). ---

    void setPosition(const glm::vec2& point);
    void setPosition(float x, float y);
    // Turns centring off.
    void setAnchor(const glm::vec2& point);
    // Keeps the anchor at half the size at every matrix update.
    void setCenter(bool value);
    // Calls onResize; does not mark the matrices out of date.
    void setSize(const glm::vec2& newSize);
    void setAngle(float degrees);
    // Adds to the angle; a sum of 360 or more loses 360 once.
    void rotate(float degrees);
    void setScale(const glm::vec2& factors);
    void setColor(const Color& newColor);
    // An extra matrix applied inside the node's own space, to its drawing and its children.
    void setMatrix(const glm::mat4& matrix);
    glm::mat4 getMatrix() const { return customMatrix; }
    void setName(const std::string& newName);
    std::string getName() const { return name; }
    void setVisible(bool value);
    bool isVisible() const { return visible; }
    // Always calls onEnabledChanged, also when the value is unchanged.
    void setEnabled(bool value);
    bool isEnabled() const { return enabled; }
    // A node on its way out (a state switch hiding it, drawn until the switch ends) takes no pointer
    // input meanwhile: what lies beneath, which the player already sees, does.
    void setLeaving(bool value) { leaving = value; }
    bool isLeaving() const { return leaving; }
    void setClipping(bool value);
    bool isClipping() const { return clipping; }
    // The layout flags take effect at the next stage entry or relayout.
    void setFillParent(bool value);
    void setCenterParent(bool value);
    void setFitParent(bool value);
    void setParentAlign(HorizontalAlign value);
    void setParentVAlign(VerticalAlign value);
    void setStateStop(bool value);
    void setAutoRemove(bool value, bool recursive);
    void setWidgetPart(bool value);
    void setStageBlocked(bool value);
    void setFinishCallback(std::function<void()> callback);

    const glm::vec3& getPosition() const { return position; }
    const glm::vec3& getSize() const { return size; }
    const glm::vec3& getAnchor() const { return anchor; }
    const glm::vec3& getScale() const { return scale; }
    float getAngle() const { return angle; }
    const Color& getColor() const { return color; }
    bool isCentered() const { return centered; }
    bool isSizeSet() const { return sizeSet; }
    bool isOnStage() const { return onStage; }
    bool isStageBlocked() const { return stageBlocked; }
    bool isFillParent() const { return fillParent; }
    bool isCenterParent() const { return centerParent; }
    bool isFitParent() const { return fitParent; }
    HorizontalAlign getParentAlign() const { return parentAlign; }
    VerticalAlign getParentVAlign() const { return parentVAlign; }
    bool isStateStop() const { return stateStop; }
    bool isAutoRemove() const { return autoRemove; }
    bool isWidgetPart() const { return widgetPart; }
    const std::function<void()>& getFinishCallback() const { return finishCallback; }
    Node* getHoveredChild() const { return hoveredChild; }
    const std::string& getActiveState() const { return activeState; }
    const std::string& getActionFile() const { return actionFile; }
    const std::string& getStateDataSource() const { return stateDataSource; }
    // The named state, or null.
    const NodeState* findState(const std::string& stateName) const;

    // --- Matrices and spaces (Node.cpp). ---

    // Refreshes the matrices when out of date.
    glm::mat4 getLocalMatrix();
    // Half the size, in the node's own space.
    glm::vec2 getCenter() const;
    // (position − anchor, size × scale); the angle is ignored.
    Rect getRect() const;
    bool intersects(const Node& other) const;
    // Root local matrix × … × this node's local matrix.
    glm::mat4 getWorldMatrix();
    glm::vec2 localToWorld(const glm::vec2& point);
    glm::vec3 getWorldPosition();
    // World position − anchor + half the size (scale and angle not applied).
    glm::vec3 getWorldCenter();
    // Recomputes the matrices and clears the out-of-date mark.
    void updateTransform();

    // --- Hit tests (NodeInput.cpp). The matrices are used as they stand. ---

    // Maps the point into the node's space (written to local either way) and tests it against the
    // rectangle, edges included.
    bool hitTest(const glm::vec2& point, glm::vec4& local) const;
    bool hitTest(const glm::vec2& point) const;

    // --- Stage, drawing, layout and actions (NodeStage.cpp). ---

    // onSetup once per node of the subtree, children first.
    void setup();
    void enterStage();
    void exitStage();
    // Draws the subtree through the current renderer.
    void render();
    // During a draw, whether the colours of the nodes being drawn multiply to an alpha of 0: what is
    // drawn in that colour (without a colour of its own) cannot show, as the renderer blends by alpha
    // and drops every fragment of alpha 0.
    static bool isDrawnTransparent();
    // Fill, centre, fit or align against the parent; nothing without a parent.
    void layoutInParent(const glm::vec2& ownSize);
    void relayout();
    // Starts the action on this node and hands it to the action manager, which owns it from then on.
    void runAction(Action* action);
    // Plays an effect file centred on a point of this node's space; the effect is added as a child,
    // ignores this node's state switches and is removed by the draw pass once finished.
    std::shared_ptr<Effect> playEffect(const std::string& path, const glm::vec2& point);
    // The same at the node's centre.
    std::shared_ptr<Effect> playEffect(const std::string& path);

    // --- Loading and states (NodeLoading.cpp). ---

    // Reads the element's attributes and children; nothing for null.
    void load(tinyxml2::XMLElement* element);
    // Drops the children, then loads the root element of the file.
    void loadFromFile(const std::string& path);
    // Switches the subtree to the named state: at once for time 0, else animated over time seconds.
    void setState(const std::string& stateName, float time);
    // Stores the current properties as the "default" state when there is none, or always with force.
    void captureDefaultState(bool force);
    // The binding is made at the next stage entry.
    void setStateDataSource(const std::string& key);
    // Binds unless the node's registration still exists; one that another registration deleted is
    // made again.
    void registerStateDataSourceListener();
    void unregisterStateDataSourceListener();
    // Only when a listener is registered.
    void unbindStateDataSource();

protected:
    friend class NodeState;

    // A walk over a node's children as the list was when the walk reached the node: hooks that run
    // during the walk may add, remove or release nodes, and the walk keeps every child it will visit
    // alive. Each walk pushes its snapshot onto one stack per thread and pops it when done, so that
    // the walks of every frame allocate nothing once the stack has grown to the deepest tree.
    class ChildWalk {
    public:
        explicit ChildWalk(const std::vector<std::shared_ptr<Node>>& children);
        ~ChildWalk();
        ChildWalk(const ChildWalk&) = delete;
        ChildWalk& operator=(const ChildWalk&) = delete;

        std::size_t size() const { return count; }
        // The child stays alive until the walk ends. Take the pointer afresh after running hooks:
        // walks they start may move the stack's storage (never the nodes).
        Node* operator[](std::size_t index) const { return snapshots[first + index].get(); }

    private:
        std::vector<std::shared_ptr<Node>>& snapshots;
        std::size_t first;
        std::size_t count;
    };

    // The draw walk goes over the children's own lists, without holding what it visits: while it runs,
    // a node taken out of a list is kept until the outermost draw ends (and a list that changed under
    // the walk is picked up again after the child just drawn).
    class DrawWalk {
    public:
        DrawWalk();
        ~DrawWalk();
        DrawWalk(const DrawWalk&) = delete;
        DrawWalk& operator=(const DrawWalk&) = delete;
    };
    // A node leaving a child list: kept until the draw walk ends when one runs, else released here.
    static void releaseRemoved(std::shared_ptr<Node> removed);
    void childrenChanged() { ++childrenVersion; }

    // The shared self reference, or empty for a node that no shared pointer owns; holds a node alive
    // while hooks it calls may release it.
    std::shared_ptr<Node> keepAlive() { return weak_from_this().lock(); }
    // True when node is this node or one of its ancestors: adding it here would make a cycle.
    bool isInSubtreeOf(const Node& node) const;
    // The child slot holding that node, or end().
    std::vector<std::shared_ptr<Node>>::iterator findSlot(const Node* child);
    // Applies one common attribute; false when the name is not one of the node's.
    bool applyAttribute(const std::string& key, const Value& value);
    // The point as the children see it (through the inverse custom matrix when there is one).
    glm::vec2 toChildSpace(const glm::vec4& local) const;
    // The topmost visible, enabled child hit by the point in this node's space.
    std::shared_ptr<Node> childAt(const glm::vec2& point) const;
    // A press or release under the point: posts its event on this node, then passes the call to the
    // topmost child under the point through the same routed operation.
    template <typename PointerEvent>
    void routeButton(const glm::vec2& point, eButtonName button,
                     void (Node::*routed)(const glm::vec2&, eButtonName));
    // A drop question under the point: asks the visible, enabled children under it, topmost first,
    // through the same question; true once one of them answers yes.
    bool routeDropQuestion(const std::shared_ptr<Node>& dragged, const glm::vec2& point,
                           bool (Node::*question)(const std::shared_ptr<Node>&, const glm::vec2&));
    // Tells the hovered child it is left and forgets it.
    void leaveHoveredChild();
    // The renderer state around the node's drawing: clip, transform and colour, then their undoing.
    void beginDraw();
    void endDraw();
    // Takes out the auto-remove children that report finished.
    void removeFinishedChildren();
    // Back to the "default" state, then the action of actionFile starts afresh.
    void startActionFile();
    // Applies one "content" include; stops a file that includes itself.
    void includeContent(const std::string& path);

    glm::vec3 position{0.0f};
    glm::vec3 size{0.0f};
    bool sizeSet = false;
    glm::vec3 anchor{0.0f};
    Color color;
    float angle = 0.0f;
    glm::vec3 scale{1.0f};
    bool centered = false;
    bool hasCustomMatrix = false;
    glm::mat4 customMatrix{1.0f};
    glm::mat4 localMatrix{1.0f};
    // The local matrix is the identity: drawing skips multiplying by it.
    bool identityMatrix = true;
    glm::mat4 inverseLocalMatrix{1.0f};
    glm::mat4 inverseCustomMatrix{1.0f};
    bool dirty = false;
    bool isSetUp = false;
    bool onStage = false;
    bool stageBlocked = false;
    // Not owned; cleared whenever the child leaves this node's list or this node is destroyed.
    Node* parent = nullptr;
    std::vector<std::shared_ptr<Node>> children;
    // Counts the changes of `children`, so that the draw walk, which walks the list itself, notices one.
    std::uint32_t childrenVersion = 0;
    // Not owned; always one of children.
    Node* hoveredChild = nullptr;
    std::string name;
    bool widgetPart = false;
    bool visible = true;
    bool enabled = true;
    bool leaving = false;
    bool clipping = false;
    bool fillParent = false;
    bool centerParent = false;
    bool fitParent = false;
    HorizontalAlign parentAlign = HorizontalAlign::None;
    VerticalAlign parentVAlign = VerticalAlign::None;
    std::map<std::string, NodeState> states;
    bool stateStop = false;
    std::string stateDataSource;
    // The binding's registration with the event manager, 0 when none. An id rather than the listener:
    // other registrations on the same source may delete the listener behind the node's back.
    RegistrationId stateRegistration = 0;
    std::string activeState = "default";
    std::string actionFile;
    std::function<void()> finishCallback;
    bool autoRemove = false;
};

} // namespace tarn
