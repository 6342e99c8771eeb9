/*
 * Checks what a tree of nodes does as it enters and leaves the stage, lays itself out, draws and
 * restarts its actions. Small Node subclasses record what happens to them in a log, a counter or a
 * recording renderer, and the tests compare those records after calls on the upper nodes. Several
 * tests let a hook change the tree in the middle of a walk. Drawing triangles needs the fixture
 * that installs a current renderer, while actions and time go through shared singletons.
 */
#include "actions/ActionManager.h"
#include "core/Scheduler.h"
#include "render/RecordingRender.h"
#include "render/VertexData.h"
#include "scene/Effect.h"
#include "scene/Node.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using tarn::ActionManager;
using tarn::Node;
using NodePtr = std::shared_ptr<Node>;
using Log = std::vector<std::string>;

// Writes its stage hooks into a shared log; optional extra work in its hooks.
class StageNode : public Node {
public:
    StageNode(const std::string& label, Log* log) : log(log) { setName(label); }

    void onSetup() override { log->push_back(getName() + " setup"); }
    void onEnterStage() override {
        log->push_back(getName() + " enter");
        if (whenEntering) {
            whenEntering();
        }
    }
    void onAfterEnterStage() override { log->push_back(getName() + " after"); }
    void onExitStage() override { log->push_back(getName() + " exit"); }

    Log* log;
    std::function<void()> whenEntering;
};

// One call on the root sets off three stages. Setup runs from the leaf up, entering from the root
// down, and the after-hook from the leaf up again.
TEST(NodeStage, SetUpPrecedesEnteringParentsEnterFirstAndChildrenFinishFirst) {
    Log log;
    auto root = std::make_shared<StageNode>("root", &log);
    auto child = std::make_shared<StageNode>("child", &log);
    auto leaf = std::make_shared<StageNode>("leaf", &log);
    root->addChild(child);
    child->addChild(leaf);
    root->enterStage();
    EXPECT_EQ(log, (Log{"leaf setup", "child setup", "root setup", "root enter", "child enter", "leaf enter",
                        "leaf after", "child after", "root after"}));

    // Already on stage: only the new child enters, and every node runs its after-hook again.
    log.clear();
    auto late = std::make_shared<StageNode>("late", &log);
    // The block is set before adding; without it the child would enter at once, because its parent
    // is on stage.
    late->setStageBlocked(true);
    child->addChild(late);
    EXPECT_EQ(log, Log{});
    late->setStageBlocked(false);
    // Lifting the block logs nothing by itself. This call brings the late node in, and it runs its
    // three hooks in one go when the walk reaches it, so its setup follows the older sibling's
    // after-hook.
    root->enterStage();
    EXPECT_EQ(log,
              (Log{"leaf after", "late setup", "late enter", "late after", "child after", "root after"}));

    log.clear();
    root->exitStage();
    EXPECT_EQ(log, (Log{"root exit", "child exit", "leaf exit", "late exit"}));
    EXPECT_FALSE(leaf->isOnStage());
}

TEST(NodeStage, AddingToANodeOnStageEntersTheChildButMovingItDoesNotEnterItAgain) {
    Log log;
    auto first = std::make_shared<StageNode>("first", &log);
    auto second = std::make_shared<StageNode>("second", &log);
    first->enterStage();
    second->enterStage();
    log.clear();
    auto child = std::make_shared<StageNode>("child", &log);
    first->addChild(child);
    // Removal leaves the child's stage flag set. The second parent therefore finds it on stage
    // already, and the log ends with one set of hooks for two additions.
    first->removeChild(child);
    EXPECT_TRUE(child->isOnStage());
    second->addChild(child);
    EXPECT_EQ(log, (Log{"child setup", "child enter", "child after"}));
}

TEST(NodeStage, HooksThatRemoveSiblingsDuringTheWalksAreSurvived) {
    Log log;
    auto root = std::make_shared<StageNode>("root", &log);
    auto first = std::make_shared<StageNode>("first", &log);
    auto second = std::make_shared<StageNode>("second", &log);
    root->addChild(first);
    root->addChild(second);
    std::weak_ptr<Node> watch = second;
    Node* victim = second.get();
    // The hook runs while the root is walking its children, and removes the sibling whose turn is
    // still to come. It works through a raw pointer, because the test gives up its own shared
    // pointer below.
    first->whenEntering = [&] { root->removeChild(victim); };
    second.reset();
    root->enterStage();
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(root->getChildren().size(), 1u);
    root->render();
    root->exitStage();
}

// One row of the layout table. The parent is 200 by 100 in each row, and the node has ownSize and
// position (7, 9) before configure sets the rules under test. A 7 or a 9 in an expected position
// therefore means that no rule placed that axis.
struct LayoutCase {
    const char* name;
    std::function<void(Node&)> configure;
    glm::vec2 ownSize;
    glm::vec2 expectedPosition;
    glm::vec2 expectedSize;
    glm::vec2 expectedAnchor;
};

class NodeLayout : public testing::TestWithParam<LayoutCase> {};

TEST_P(NodeLayout, PlacesTheNodeInItsParentWhenItEntersTheStage) {
    const LayoutCase& c = GetParam();
    auto parent = std::make_shared<Node>();
    parent->setSize({200, 100});
    auto node = std::make_shared<Node>();
    node->setSize(c.ownSize);
    node->setPosition(7, 9);
    c.configure(*node);
    parent->addChild(node);
    parent->enterStage();
    EXPECT_EQ(glm::vec2(node->getPosition()), c.expectedPosition);
    EXPECT_EQ(glm::vec2(node->getSize()), c.expectedSize);
    EXPECT_EQ(glm::vec2(node->getAnchor()), c.expectedAnchor);
}

// Fitting keeps the node's aspect and takes the larger of the two ratios, so the node covers the
// parent and may stick out. For 100 by 25 the ratios are 200/100 = 2 and 100/25 = 4, so it grows
// to 400 by 100. For 50 by 100 they are 4 and 1, giving 200 by 400. Centring and fitting both put
// the node at (100, 50) with an anchor of half its size. A node without a height keeps its size
// but is still centred.
INSTANTIATE_TEST_SUITE_P(
    Rules, NodeLayout,
    testing::Values(
        LayoutCase{"Fill",
                   [](Node& n) {
                       n.setFillParent(true);
                       // Filling wins over centring: the node lands at (0, 0) instead of (100,
                       // 50), and the anchor set next is reset to zero.
                       n.setCenterParent(true);
                       n.setAnchor({3, 3});
                   },
                   {10, 10},
                   {0, 0},
                   {200, 100},
                   {0, 0}},
        LayoutCase{
            "Centre", [](Node& n) { n.setCenterParent(true); }, {40, 20}, {100, 50}, {40, 20}, {20, 10}},
        LayoutCase{
            "FitWide", [](Node& n) { n.setFitParent(true); }, {100, 25}, {100, 50}, {400, 100}, {200, 50}},
        LayoutCase{
            "FitTall", [](Node& n) { n.setFitParent(true); }, {50, 100}, {100, 50}, {200, 400}, {100, 200}},
        LayoutCase{"FitSameAspect",
                   [](Node& n) { n.setFitParent(true); },
                   {20, 10},
                   {100, 50},
                   {200, 100},
                   {100, 50}},
        LayoutCase{"FitWithoutASizeKeepsIt",
                   [](Node& n) { n.setFitParent(true); },
                   {0, 0},
                   {100, 50},
                   {0, 0},
                   {0, 0}},
        LayoutCase{"FitWithAZeroHeightKeepsTheSize",
                   [](Node& n) { n.setFitParent(true); },
                   {10, 0},
                   {100, 50},
                   {10, 0},
                   {5, 0}},
        LayoutCase{"AlignRight",
                   [](Node& n) { n.setParentAlign(Node::HorizontalAlign::Right); },
                   {30, 10},
                   {170, 9},
                   {30, 10},
                   {0, 0}},
        LayoutCase{"AlignRightSubtractsTheAnchor",
                   [](Node& n) {
                       // The right edges line up and the anchor is then taken off: 200 - 30 - 10 =
                       // 160. Vertical alignment is not set, so y stays 9.
                       n.setParentAlign(Node::HorizontalAlign::Right);
                       n.setAnchor({10, 0});
                   },
                   {30, 10},
                   {160, 9},
                   {30, 10},
                   {10, 0}},
        LayoutCase{"AlignLeftAndBottom",
                   [](Node& n) {
                       n.setParentAlign(Node::HorizontalAlign::Left);
                       // Bottom gives 100 - 10 - 5 = 85, and left gives 0 - 4 = -4.
                       n.setParentVAlign(Node::VerticalAlign::Bottom);
                       n.setAnchor({4, 5});
                   },
                   {30, 10},
                   {-4, 85},
                   {30, 10},
                   {4, 5}},
        LayoutCase{"AlignCentreAndTop",
                   [](Node& n) {
                       // Halves the free width, (200 - 30) / 2 = 85, and unlike centring in the
                       // parent it leaves the anchor at zero.
                       n.setParentAlign(Node::HorizontalAlign::Center);
                       n.setParentVAlign(Node::VerticalAlign::Top);
                   },
                   {30, 10},
                   {85, 0},
                   {30, 10},
                   {0, 0}},
        LayoutCase{"VerticalCentreOnly",
                   [](Node& n) { n.setParentVAlign(Node::VerticalAlign::Center); },
                   {30, 10},
                   {7, 45},
                   {30, 10},
                   {0, 0}}),
    [](const testing::TestParamInfo<LayoutCase>& info) { return std::string(info.param.name); });

// A parent without height has an infinite aspect, which still gives a finite fit; one without any
// size gives no aspect at all.
TEST(NodeStage, FitInAParentWithoutHeightStillKeepsTheNodesAspect) {
    struct Case {
        glm::vec2 parentSize;
        glm::vec2 expectedSize;
    };
    // With a parent of 100 by 0 the width ratio 100/10 = 10 is the larger one, so 10 by 20 becomes
    // 100 by 200. With a parent of 0 by 0 the node keeps 10 by 20.
    for (const Case& c : {Case{{100, 0}, {100, 200}}, Case{{0, 0}, {10, 20}}}) {
        auto parent = std::make_shared<Node>();
        parent->setSize(c.parentSize);
        auto node = std::make_shared<Node>();
        node->setSize({10, 20});
        node->setFitParent(true);
        parent->addChild(node);
        parent->enterStage();
        EXPECT_EQ(glm::vec2(node->getSize()), c.expectedSize) << c.parentSize.x;
        EXPECT_EQ(glm::vec2(node->getAnchor()), c.expectedSize * 0.5f) << c.parentSize.x;
    }
}

TEST(NodeStage, TheDefaultStateIsCapturedAfterTheLayoutOfTheFirstEntry) {
    auto parent = std::make_shared<Node>();
    parent->setSize({100, 100});
    auto node = std::make_shared<Node>();
    node->setCenterParent(true);
    parent->addChild(node);
    parent->enterStage();
    const tarn::NodeState* initial = node->findState("default");
    ASSERT_NE(initial, nullptr);
    // The middle of the 100 by 100 parent shows that centring came before the capture, since the
    // test has set no position itself up to here.
    EXPECT_EQ(initial->position, glm::vec3(50, 50, 0));
    node->setPosition(1, 1);
    parent->exitStage();
    parent->enterStage();
    EXPECT_EQ(node->findState("default")->position, glm::vec3(50, 50, 0));
}

// A renderer that records batches, current for the length of a test.
class NodeDrawing : public testing::Test {
protected:
    // The current renderer is a global pointer to a member of the fixture, so it must be set
    // before a triangle draws and cleared before the fixture is destroyed.
    void SetUp() override { tarn::BaseRender::setCurrent(&renderer); }
    void TearDown() override { tarn::BaseRender::setCurrent(nullptr); }

    tarn_test::RecordingRender renderer;
};

// Draws one triangle covering (0, 0), (1, 0), (0, 1) of its own space in white, and notes the clip
// in force as it draws.
class Triangle : public Node {
public:
    // Needs a current renderer, since the pointer is used without a test for null.
    void draw() override {
        auto* renderer = static_cast<tarn::BaseRender*>(tarn::BaseRender::current());
        clipped = renderer->isClipEnabled();
        clip = renderer->getClipRect();
        tarn::VertexData mesh;
        mesh.vertices.resize(3);
        mesh.vertices[1].x = 1;
        mesh.vertices[2].y = 1;
        mesh.indices = {0, 1, 2};
        renderer->drawVertexData(mesh);
    }

    bool clipped = false;
    tarn::Rect clip;
};

// The child's points are scaled first and then moved by its own and its parent's position: (1, 0)
// becomes (2, 0), then (12, 20), then (112, 20). Colours multiply per channel, so half-transparent
// red times opaque yellow leaves 0x80FF0000.
TEST_F(NodeDrawing, ChildrenDrawUnderTheirParentsMatricesAndColours) {
    auto root = std::make_shared<Node>();
    root->setPosition(100, 0);
    root->setColor(0x80FF0000u);
    auto child = std::make_shared<Triangle>();
    child->setPosition(10, 20);
    child->setScale({2, 2});
    child->setColor(0xFFFFFF00u);
    root->addChild(child);
    auto hidden = std::make_shared<Triangle>();
    hidden->setVisible(false);
    root->addChild(hidden);

    renderer.beginFrame();
    root->render();
    renderer.endFrame();
    ASSERT_EQ(renderer.batches.size(), 1u);
    const auto& vertices = renderer.batches[0].vertices;
    ASSERT_EQ(vertices.size(), 3u);
    EXPECT_EQ(glm::vec2(vertices[0].x, vertices[0].y), glm::vec2(110, 20));
    EXPECT_EQ(glm::vec2(vertices[1].x, vertices[1].y), glm::vec2(112, 20));
    EXPECT_EQ(glm::vec2(vertices[2].x, vertices[2].y), glm::vec2(110, 22));
    EXPECT_EQ(vertices[0].color.value, 0x80FF0000u);
    EXPECT_FALSE(renderer.batches[0].clipEnabled);
}

// The clip rectangle is the node's position and size moved by the root's offset: x is 100 + 10 =
// 110, y is 20, and the size stays 30 by 40. The scale of 2 and the anchor of (5, 5) have no part
// in it.
TEST_F(NodeDrawing, AClippingNodeClipsToItsUnscaledRectangleInItsParentsSpace) {
    auto root = std::make_shared<Node>();
    root->setPosition(100, 0);
    auto clip = std::make_shared<Node>();
    clip->setPosition(10, 20);
    clip->setSize({30, 40});
    clip->setScale({2, 2});
    clip->setAnchor({5, 5});
    clip->setClipping(true);
    root->addChild(clip);
    auto inside = std::make_shared<Triangle>();
    auto outside = std::make_shared<Triangle>();
    clip->addChild(inside);
    // Added after the clipping node, so it shows that the clip is lifted again once that subtree
    // is done.
    root->addChild(outside);

    renderer.beginFrame();
    root->render();
    renderer.endFrame();
    EXPECT_TRUE(inside->clipped);
    EXPECT_EQ(inside->clip, tarn::Rect(110, 20, 30, 40));
    EXPECT_FALSE(outside->clipped);
}

// Finished once hidden; counts how often it was drawn.
class Fading : public Triangle {
public:
    bool isFinished() override { return !isVisible(); }
};

TEST_F(NodeDrawing, FinishedAutoRemoveChildrenGoAfterThePassUnlessTheirParentIsHidden) {
    auto root = std::make_shared<Node>();
    auto holder = std::make_shared<Node>();
    root->addChild(holder);
    // Three cases side by side: done is finished and marked for removal, kept is finished but not
    // marked, and running is marked but still visible and so not finished.
    auto done = std::make_shared<Fading>();
    auto kept = std::make_shared<Fading>();
    auto running = std::make_shared<Fading>();
    done->setAutoRemove(true, false);
    running->setAutoRemove(true, false);
    done->setVisible(false);
    kept->setVisible(false);
    holder->addChild(done);
    holder->addChild(kept);
    holder->addChild(running);

    holder->setVisible(false);
    // With the holder hidden the pass does not look after its children, so the finished one stays
    // as well.
    root->render();
    EXPECT_EQ(holder->getChildren().size(), 3u);
    holder->setVisible(true);
    root->render();
    EXPECT_EQ(holder->getChildren(), (std::vector<NodePtr>{kept, running}));
    EXPECT_EQ(done->getParent(), nullptr);
}

// Runs a piece of game code from its drawing, as a node that finishes and tidies up might.
class Meddler : public Triangle {
public:
    void draw() override {
        Triangle::draw();
        if (whenDrawn) {
            whenDrawn();
        }
    }
    std::function<void()> whenDrawn;
};

TEST_F(NodeDrawing, ADrawHookThatEmptiesTheTreeAboveItIsSurvived) {
    auto root = std::make_shared<Node>();
    auto middle = std::make_shared<Node>();
    auto meddler = std::make_shared<Meddler>();
    auto sibling = std::make_shared<Triangle>();
    root->addChild(middle);
    middle->addChild(meddler);
    middle->addChild(sibling);
    Node* middleNode = middle.get();
    Node* siblingNode = sibling.get();
    // The sibling goes first, while the middle node is still held by the root. Emptying the root
    // then drops the tree's hold on the middle node, whose child is still drawing.
    meddler->whenDrawn = [&] {
        middleNode->removeChild(siblingNode);
        root->removeAllChildren();
    };
    std::weak_ptr<Node> watchMiddle = middle;
    std::weak_ptr<Node> watchSibling = sibling;
    // After these resets the tree is the sole owner, so whatever the hook removes lives on only as
    // long as the walk itself holds it.
    middle.reset();
    meddler.reset();
    sibling.reset();
    renderer.beginFrame();
    root->render();
    renderer.endFrame();
    EXPECT_TRUE(watchMiddle.expired());
    // The sibling left the tree before its turn came, so it was not drawn.
    EXPECT_TRUE(watchSibling.expired());
    ASSERT_EQ(renderer.batches.size(), 1u);
    EXPECT_EQ(renderer.batches[0].vertices.size(), 3u);
}

// Counts its drawings; optional extra work once, when it is drawn first.
class CountedNode : public Node {
public:
    explicit CountedNode(int* draws) : draws(draws) {}
    void draw() override {
        ++*draws;
        // Running the function from a local keeps it alive until it returns, even if the work
        // destroys or changes this node.
        if (auto work = std::move(whenDrawn)) {
            work();
        }
    }
    int* draws;
    std::function<void()> whenDrawn;
};

// The walks keep their snapshots on a shared stack: a hook that adds nodes while a walk is halfway,
// and a wide walk after it that grows the stack, must leave the halfway walk on the nodes it started
// with (AddressSanitizer reports a walk that kept a reference into storage that moved). A walk that
// begins after the hook sees what the hook added.
TEST(NodeStage, NodesAddedDuringADrawAreDrawnFromTheNextPassOn) {
    int draws = 0;
    auto root = std::make_shared<Node>();
    auto first = std::make_shared<CountedNode>(&draws);
    auto crowded = std::make_shared<CountedNode>(&draws);
    root->addChild(first);
    root->addChild(crowded);
    root->addChild(std::make_shared<CountedNode>(&draws));
    for (int i = 0; i < 2000; ++i) {
        crowded->addChild(std::make_shared<CountedNode>(&draws));
    }
    first->whenDrawn = [&] {
        for (int i = 0; i < 50; ++i) {
            root->addChild(std::make_shared<CountedNode>(&draws));
        }
        crowded->addChild(std::make_shared<CountedNode>(&draws));
    };
    // The root's walk began before the hook ran, so its 50 new children are passed over. The
    // crowded node's walk begins afterwards and includes the one added there. That makes 3
    // children of the root plus 2000 + 1.
    root->render();
    EXPECT_EQ(draws, 3 + 2001);
    draws = 0;
    root->render();
    // The second pass also draws the 50. Had the hook run again, the crowded node would have
    // gained another child and the total would be one higher.
    EXPECT_EQ(draws, 3 + 2001 + 50);
}

// Entering starts the action and leaving drops it. Entering again puts the node back in its
// default state, so it returns from (50, 50) to (5, 5) and the action starts anew.
TEST(NodeStage, AnActionFileRestartsFromTheDefaultStateAtEveryEntry) {
    auto node = std::make_shared<Node>();
    auto parent = std::make_shared<Node>();
    node->setPosition(5, 5);
    node->loadAttributes({{"action", tarn::Value("tests/fixtures/scene/wait.xml")}});
    parent->addChild(node);
    parent->enterStage();
    EXPECT_TRUE(ActionManager::instance()->hasAction(node.get()));
    node->setPosition(50, 50);
    parent->exitStage();
    EXPECT_FALSE(ActionManager::instance()->hasAction(node.get()));
    parent->enterStage();
    EXPECT_EQ(node->getPosition(), glm::vec3(5, 5, 0));
    EXPECT_TRUE(ActionManager::instance()->hasAction(node.get()));
    parent->exitStage();

    // A file that is missing or holds no known action starts nothing, and says so with the file.
    node->setName("mover");
    for (const char* path : {"tests/fixtures/scene/missing.xml", "tests/fixtures/scene/not_an_action.xml"}) {
        node->loadAttributes({{"action", tarn::Value(path)}});
        testing::internal::CaptureStdout();
        parent->enterStage();
        const std::string logged = testing::internal::GetCapturedStdout();
        EXPECT_FALSE(ActionManager::instance()->hasAction(node.get())) << path;
        EXPECT_NE(
            logged.find(std::string("Node: no action in \"") + path + "\" for \"mover\"; nothing started\n"),
            std::string::npos)
            << logged;
        // Leaving makes the next round a real entry instead of a repeated one.
        parent->exitStage();
    }
}

TEST(NodeStage, APlayedEffectSitsCentredOnItsPointIgnoresStateSwitchesAndGoesWhenFinished) {
    auto parent = std::make_shared<Node>();
    parent->setSize({100, 50});
    parent->enterStage();
    // No point is given, so the effect goes to the middle of the 100 by 50 parent, (50, 25). It
    // enters as it is added, because the parent is on stage.
    std::shared_ptr<tarn::Effect> effect = parent->playEffect("tests/fixtures/scene/sparkle.xml");
    EXPECT_EQ(parent->getLastChild(), effect);
    EXPECT_EQ(effect->getPosition(), glm::vec3(50, 25, 0));
    EXPECT_EQ(effect->getAnchor(), glm::vec3(10, 5, 0));
    EXPECT_TRUE(effect->isOnStage());
    EXPECT_NE(effect->findChild("spark", false), nullptr);
    // A switch normally passes from a node to its children; the effect keeps it from its own
    // parts.
    parent->setState("elsewhere", 0);
    EXPECT_EQ(effect->findChild("spark", false)->getActiveState(), "default");

    std::weak_ptr<tarn::Effect> watch = effect;
    effect.reset();
    // Moves the time past the end of the effect; the render that follows lets the parent drop it.
    tarn::Scheduler::instance().update(5.5f);
    parent->render();
    EXPECT_TRUE(parent->getChildren().empty());
    EXPECT_TRUE(watch.expired());
}

} // namespace
