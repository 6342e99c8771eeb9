/*
 * Drives mouse, scroll and drop input into the root of a small node tree and checks which nodes
 * are reached, in what order and with which local coordinates. Routing runs through virtual calls
 * on the nodes, while the events it posts wait in the shared event manager until dispatch writes
 * them to the fixture's log. A test therefore sends input first and then compares the drained log.
 * Two node subclasses hook into the virtual calls directly, one to answer drops and one to tear
 * down the tree in the middle of routing.
 */
#include "core/Event.h"
#include "core/EventManager.h"
#include "scene/Node.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using tarn::BUTTON_LEFT;
using tarn::Event;
using tarn::EventManager;
using tarn::Node;
using NodePtr = std::shared_ptr<Node>;

std::string format(const glm::vec2& point) {
    std::ostringstream text;
    text << "(" << point.x << "," << point.y << ")";
    return text.str();
}

// A root of 200×200 with two overlapping children; the top one holds an inner node.
//   bottom: (10, 10), 100×100      top: (50, 50), 100×100      inner: (20, 20) in top, 30×30
// Every node's events are written into one log as they are delivered.
class NodeInput : public testing::Test {
public:
    // The order of addChild calls sets the stacking: top comes after bottom and so lies above it
    // where they overlap, from (50, 50) to (110, 110) of the root. In the root's space inner
    // covers (70, 70) to (100, 100).
    void SetUp() override {
        root = make("root", {0, 0}, {200, 200});
        bottom = make("bottom", {10, 10}, {100, 100});
        top = make("top", {50, 50}, {100, 100});
        inner = make("inner", {20, 20}, {30, 30});
        root->addChild(bottom);
        root->addChild(top);
        top->addChild(inner);
        root->render();
    }

    NodePtr make(const std::string& name, glm::vec2 position, glm::vec2 size) {
        auto node = std::make_shared<Node>();
        node->setName(name);
        node->setPosition(position);
        node->setSize(size);
        // The name must be set before this call, because the callbacks copy it when they are
        // registered.
        record(node);
        return node;
    }

    // Registers one callback per event type, keyed by the node's raw address. The lambdas capture
    // the fixture and a copy of the name but no shared pointer to the node, so recording does not
    // keep a node alive and the lifetime tests can see it expire.
    void record(const NodePtr& node) {
        const std::string name = node->getName();
        EventManager& events = EventManager::instance();
        // The cast to MouseEvent holds because this variant is registered for down, up and move
        // events alone. Enter, leave and scroll use the variant below, which ignores the event.
        auto point = [this, name](const char* kind) {
            return [this, name, kind](Event* event) {
                log.push_back(name + " " + kind + " " +
                              format(static_cast<tarn::MouseEvent*>(event)->position));
            };
        };
        auto plain = [this, name](const char* kind) {
            return [this, name, kind](Event*) { log.push_back(name + " " + kind); };
        };
        events.addCallback(node.get(), typeid(tarn::MouseDownEvent), point("down"));
        events.addCallback(node.get(), typeid(tarn::MouseUpEvent), point("up"));
        events.addCallback(node.get(), typeid(tarn::MouseMoveEvent), point("move"));
        events.addCallback(node.get(), typeid(tarn::MouseEnterEvent), plain("enter"));
        events.addCallback(node.get(), typeid(tarn::MouseLeaveEvent), plain("leave"));
        events.addCallback(node.get(), typeid(tarn::ScrollEvent), plain("scroll"));
    }

    // Dispatches what has been posted so far and hands over the log, so the next call returns new
    // entries alone. A moved-from vector has unspecified contents, hence the explicit clear.
    std::vector<std::string> delivered() {
        EventManager::instance().dispatch();
        std::vector<std::string> result = std::move(log);
        log.clear();
        return result;
    }

    NodePtr root, bottom, top, inner;
    std::vector<std::string> log;
};

using Log = std::vector<std::string>;

TEST_F(NodeInput, PressAndReleaseGoToTheTopmostNodeUnderThePointInItsOwnSpace) {
    // The point is converted at each level: (75, 75) less top's (50, 50) is (25, 25), and less
    // inner's (20, 20) is (5, 5). Bottom contains the point as well but is covered by top and
    // hears nothing.
    root->mouseDown({75, 75}, BUTTON_LEFT);
    EXPECT_EQ(delivered(), (Log{"root down (75,75)", "top down (25,25)", "inner down (5,5)"}));
    // The release is routed by its own point, not to the nodes that took the press.
    root->mouseUp({20, 30}, BUTTON_LEFT);
    EXPECT_EQ(delivered(), (Log{"root up (20,30)", "bottom up (10,20)"}));
}

struct PressCase {
    const char* name;
    // Changes the standard tree before the press; the public fixture members make that possible
    // from a plain lambda.
    std::function<void(NodeInput& fixture)> prepare;
    glm::vec2 point;
    Log expected;
};

class NodePress : public NodeInput, public testing::WithParamInterface<PressCase> {};

TEST_P(NodePress, ReachesTheExpectedNodes) {
    GetParam().prepare(*this);
    // Takes the prepared tree through a render pass before the press, as SetUp does for the
    // standard one.
    root->render();
    root->mouseDown(GetParam().point, BUTTON_LEFT);
    EXPECT_EQ(delivered(), GetParam().expected);
}

// Presses at (60, 60) lie in both children but outside inner, which starts at (70, 70). In the
// custom matrix case (150, 150) is (100, 100) in top, is halved to (50, 50) for the children and
// becomes (30, 30) in inner, just on its edge and therefore still a hit.
INSTANTIATE_TEST_SUITE_P(
    Cases, NodePress,
    testing::Values(PressCase{"InvisibleTopPassesToTheChildBelow",
                              [](NodeInput& f) { f.top->setVisible(false); },
                              {60, 60},
                              Log{"root down (60,60)", "bottom down (50,50)"}},
                    PressCase{"DisabledTopPassesToTheChildBelow",
                              [](NodeInput& f) { f.top->setEnabled(false); },
                              {60, 60},
                              Log{"root down (60,60)", "bottom down (50,50)"}},
                    PressCase{"DisabledTopOverNothingReachesOnlyTheRoot",
                              [](NodeInput& f) { f.top->setEnabled(false); },
                              {140, 140},
                              Log{"root down (140,140)"}},
                    PressCase{"TheRightAndBottomEdgesBelongToTheNode",
                              [](NodeInput&) {},
                              {150, 150},
                              Log{"root down (150,150)", "top down (100,100)"}},
                    PressCase{"OutsideTheRootNothingHappens", [](NodeInput&) {}, {201, 10}, Log{}},
                    // An effect played at a point has no size of its own: it never takes the press
                    // from what lies under that point.
                    PressCase{"ANodeWithoutAreaOnTopIsNeverHit",
                              [](NodeInput& f) {
                                  // Edges count as inside, so by the rectangle test alone a 0×0
                                  // node at (60, 60) would contain exactly this point.
                                  f.root->addChild(f.make("mark", {60, 60}, {0, 0}));
                              },
                              {60, 60},
                              Log{"root down (60,60)", "top down (10,10)"}},
                    PressCase{"AChildStickingOutIsHitInsideItsParent",
                              [](NodeInput& f) { f.inner->setPosition(90, 90); },
                              {145, 145},
                              Log{"root down (145,145)", "top down (95,95)", "inner down (5,5)"}},
                    PressCase{"AChildStickingOutIsNotHitOutsideItsParentEvenWithoutClipping",
                              [](NodeInput& f) {
                                  // Inner now reaches to (120, 120) in top, which is (170, 170) in
                                  // the root. The press at (155, 155) lies within inner but beyond
                                  // top's edge at 150, so the search stops at top.
                                  f.inner->setPosition(90, 90);
                                  f.top->setClipping(false);
                              },
                              {155, 155},
                              Log{"root down (155,155)"}},
                    PressCase{"ARotatedAndScaledNodeIsHitWhereItIsDrawn",
                              [](NodeInput& f) {
                                  // top turned by 90° about its anchor (50, 50) at (100, 100), half size: it
                                  // covers (75..100, 100..125) of the root.
                                  f.top->setAnchor({50, 50});
                                  // Traced back for (80, 110): the offset from the anchor point is
                                  // (-20, 10), undoing the half size gives (-40, 20), undoing the
                                  // turn gives (20, 40), and adding the anchor gives (70, 90).
                                  f.top->setPosition(100, 100);
                                  f.top->setAngle(90);
                                  f.top->setScale({0.5f, 0.5f});
                                  // Bottom also contains (80, 110), on its lower edge. With it
                                  // hidden, a miss on top cannot end there.
                                  f.bottom->setVisible(false);
                              },
                              {80, 110},
                              Log{"root down (80,110)", "top down (70,90)"}},
                    PressCase{"TheCustomMatrixAppliesToPointsHandedToTheChildren",
                              [](NodeInput& f) {
                                  // Children of top appear twice as large.
                                  f.top->setMatrix(glm::mat4(2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1));
                              },
                              {150, 150},
                              Log{"root down (150,150)", "top down (100,100)", "inner down (30,30)"}}),
    [](const testing::TestParamInfo<PressCase>& info) { return std::string(info.param.name); });

TEST_F(NodeInput, MovesTrackTheHoveredChainAndPostForEveryReceiver) {
    // The root receives the move without an enter event. For a child, enter is posted before its
    // first move.
    root->mouseMove({20, 20}, BUTTON_LEFT);
    EXPECT_EQ(delivered(), (Log{"root move (20,20)", "bottom enter", "bottom move (10,10)"}));
    root->mouseMove({75, 75}, BUTTON_LEFT);
    // The old chain is left before the new one is entered, and each new node gets its enter and
    // move before the routing goes on to its child.
    EXPECT_EQ(delivered(), (Log{"root move (75,75)", "bottom leave", "top enter", "top move (25,25)",
                                "inner enter", "inner move (5,5)"}));
    // Leaving a node leaves its hovered chain below it, outermost first.
    root->mouseMove({30, 30}, BUTTON_LEFT);
    EXPECT_EQ(delivered(),
              (Log{"root move (30,30)", "top leave", "inner leave", "bottom enter", "bottom move (20,20)"}));
    // The root hears every move, also outside its rectangle.
    root->mouseMove({300, -5}, BUTTON_LEFT);
    EXPECT_EQ(delivered(), (Log{"root move (300,-5)", "bottom leave"}));
    EXPECT_EQ(root->getHoveredChild(), nullptr);
}

TEST_F(NodeInput, ScrollFollowsTheHoveredChainWithoutAHitTest) {
    root->scroll({0, 3});
    EXPECT_EQ(delivered(), (Log{"root scroll"}));
    root->mouseMove({75, 75}, BUTTON_LEFT);
    delivered();
    // A hidden hovered child is still followed until the next move.
    top->setVisible(false);
    // Before a move has set a hovered child, scroll stops at the root; here the chain top, inner
    // is still the one from the last move.
    root->scroll({0, 3});
    EXPECT_EQ(delivered(), (Log{"root scroll", "top scroll", "inner scroll"}));
    root->mouseMove({75, 75}, BUTTON_LEFT);
    EXPECT_EQ(delivered(),
              (Log{"root move (75,75)", "top leave", "inner leave", "bottom enter", "bottom move (65,65)"}));
}

// Answers the drop questions with a fixed answer and writes down that it was asked.
class DropTarget : public Node {
public:
    DropTarget(bool answer, std::vector<std::string>* asked) : answer(answer), asked(asked) {}
    // Replaces the base routing, so an offer ends at this node, and logs the point exactly as it
    // was handed in.
    bool onDrop(const NodePtr&, const glm::vec2& point) override {
        asked->push_back(getName() + " " + format(point));
        return answer;
    }
    bool answer;
    std::vector<std::string>* asked;
};

TEST_F(NodeInput, ADropIsOfferedTopmostFirstUntilATargetTakesIt) {
    std::vector<std::string> asked;
    auto lower = std::make_shared<DropTarget>(true, &asked);
    auto upper = std::make_shared<DropTarget>(false, &asked);
    lower->setName("lower");
    upper->setName("upper");
    lower->setSize({50, 50});
    upper->setSize({50, 50});
    // Both targets contain the drop point; upper was added last and is asked first. Its offset of
    // 10 shows which space the point is given in.
    upper->setPosition(10, 0);
    bottom->addChild(lower);
    bottom->addChild(upper);
    root->render();
    auto dragged = std::make_shared<Node>();

    EXPECT_TRUE(root->onDrop(dragged, {30, 30}));
    // Both are told (20, 20), the point in bottom's space: upper does not get (10, 20), its own
    // local point. Upper declines, so lower is asked, and its acceptance becomes the result for
    // the root.
    EXPECT_EQ(asked, (std::vector<std::string>{"upper (20,20)", "lower (20,20)"}));
    asked.clear();
    // x = 250 is beyond the root's width of 200, so no target is asked. The drag-over that follows
    // is at a point the targets do cover, yet it must not reach onDrop either.
    EXPECT_FALSE(root->onDrop(dragged, {250, 30}));
    EXPECT_FALSE(root->onDragOver(dragged, {30, 30}));
    EXPECT_TRUE(asked.empty());
}

// Overrides that tear the tree down while the routing is inside them: the nodes the routing still
// works on must stay alive until it is done.
class Destroyer : public Node {
public:
    // The hooks run after the base call has posted its event. A hook may release the last tree
    // reference to its own node, and the std::function being executed is a member of that node, so
    // the caller has to hold the node until the override returns.
    std::function<void()> onPress;
    std::function<void()> onEnter;
    void mouseDown(const glm::vec2& point, tarn::eButtonName button) override {
        Node::mouseDown(point, button);
        if (onPress) {
            onPress();
        }
    }
    void mouseEnter() override {
        Node::mouseEnter();
        if (onEnter) {
            onEnter();
        }
    }
};

TEST_F(NodeInput, HandlersMayRemoveTheirOwnNodeAndItsAncestors) {
    // Entering the innermost node empties the node two levels up.
    auto entered = std::make_shared<Destroyer>();
    entered->setSize({10, 10});
    entered->onEnter = [this] { top->removeAllChildren(); };
    inner->addChild(entered);
    std::weak_ptr<Node> watchEntered = entered;
    std::weak_ptr<Node> watchInner = inner;
    // Gives up the local pointer, and the next line the fixture's, so that the tree alone owns
    // both nodes. With either still held, expired() would stay false whatever the routing did.
    entered.reset();
    inner.reset();
    root->render();
    // The point is (5, 5) in inner and in the new child at its origin, so the hover chain reaches
    // the child and its hook clears top.
    root->mouseMove({75, 75}, BUTTON_LEFT);
    // Checked before the events are dispatched: queued events must not own their nodes either.
    EXPECT_TRUE(watchEntered.expired());
    EXPECT_TRUE(watchInner.expired());

    // Pressing a node empties the root, its own parent included.
    auto pressed = std::make_shared<Destroyer>();
    pressed->setSize({10, 10});
    pressed->onPress = [this] { root->removeAllChildren(); };
    bottom->addChild(pressed);
    std::weak_ptr<Node> watchPressed = pressed;
    std::weak_ptr<Node> watchBottom = bottom;
    pressed.reset();
    bottom.reset();
    top.reset();
    root->render();
    // (15, 15) is (5, 5) in bottom and in the pressed child, and lies outside top, which starts at
    // 50.
    root->mouseDown({15, 15}, BUTTON_LEFT);
    EXPECT_TRUE(watchPressed.expired());
    EXPECT_TRUE(watchBottom.expired());
    delivered();

    // Later input finds a clean tree.
    root->mouseMove({20, 20}, BUTTON_LEFT);
    root->scroll({0, 1});
    // Top was hovered by the first move. Scroll reaching the root alone shows that the root
    // dropped its hovered child together with its children.
    EXPECT_EQ(delivered(), (Log{"root move (20,20)", "root scroll"}));
}

// Scale zero leaves the node's matrix without an inverse, so a point cannot be mapped into its
// space. Both forms of the hit test must answer false, even at the node's own origin.
TEST(NodeHitTest, ANodeAtScaleZeroIsNeverHit) {
    auto node = std::make_shared<Node>();
    node->setSize({10, 10});
    node->setScale({0, 0});
    node->render();
    glm::vec4 local;
    EXPECT_FALSE(node->hitTest({0, 0}, local));
    EXPECT_FALSE(node->hitTest({5, 5}));
}

} // namespace
