/*
 * Checks how nodes are linked into a tree, searched and placed in space. Tree tests build small
 * hierarchies, change them through the parent and compare child order, parent pointers and hook
 * logs. One parameterised test runs the same final checks after each way a child can leave its
 * parent. Placement tests set position, anchor, scale and angle, then compare matrices, world
 * points and rectangles with worked values. The local matrix is cached and rebuilt on request, so
 * the order of setters and getLocalMatrix calls matters there.
 */
#include "scene/Node.h"

#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using tarn::Node;
using NodePtr = std::shared_ptr<Node>;

// Writes the tree hooks it receives into a shared log.
class TreeNode : public Node {
public:
    // The label becomes the node's name, which starts each log line; nodes sharing one log can
    // then be told apart and their hooks compared in order.
    TreeNode(const std::string& label, std::vector<std::string>* log) : log(log) { setName(label); }

    void onChildAdded(const NodePtr& child) override {
        log->push_back(getName() + " added " + child->getName());
    }
    // The hook gets no argument, so the log shows which parent lost a child but not which child.
    void onChildRemoved() override { log->push_back(getName() + " removed"); }
    void onEnabledChanged() override { log->push_back(getName() + " enabled"); }
    void onResize() override { log->push_back(getName() + " resized"); }

    std::vector<std::string>* log;
};

NodePtr named(const std::string& name) {
    auto node = std::make_shared<Node>();
    node->setName(name);
    return node;
}

// Keeps the order of the nodes, so comparisons also check which slot each child holds.
std::vector<std::string> childNames(const std::vector<NodePtr>& nodes) {
    std::vector<std::string> names;
    for (const auto& node : nodes) {
        names.push_back(node->getName());
    }
    return names;
}

TEST(NodeTree, AddingMovesTheChildFromItsPreviousParentOrToTheTop) {
    std::vector<std::string> log;
    auto first = std::make_shared<TreeNode>("first", &log);
    auto second = std::make_shared<TreeNode>("second", &log);
    auto a = named("a");
    auto b = named("b");
    first->addChild(a);
    first->addChild(b);
    // Adding a child again to the same parent removes it and appends it, turning a, b into b, a.
    // Both hooks fire, just as for a move between parents.
    first->addChild(a);
    EXPECT_EQ(childNames(first->getChildren()), (std::vector<std::string>{"b", "a"}));

    second->addChild(a);
    EXPECT_EQ(childNames(first->getChildren()), (std::vector<std::string>{"b"}));
    EXPECT_EQ(a->getParent(), second);
    // In a move the old parent's removal hook comes before the new parent's added hook.
    EXPECT_EQ(log, (std::vector<std::string>{"first added a", "first added b", "first removed",
                                             "first added a", "first removed", "second added a"}));
}

// Each way a child can leave its parent, the parent's own destruction included.
struct Removal {
    // Becomes the suffix of the generated test name, so it has to be unique and made of letters,
    // digits or underscores.
    const char* name;
    // The parent is passed as a changeable reference so that one of the ways can reset the test's
    // own pointer and destroy it.
    std::function<void(NodePtr& parent, const NodePtr& child)> remove;
};

class NodeRemoval : public testing::TestWithParam<Removal> {};

// Finished as soon as it is hidden, children or not.
struct HidingNode : Node {
    bool isFinished() override { return !isVisible(); }
};

TEST_P(NodeRemoval, TheChildNoLongerPointsAtItsOldParent) {
    NodePtr parent = named("parent");
    NodePtr child = std::make_shared<HidingNode>();
    NodePtr grandchild = named("grandchild");
    parent->addChild(child);
    child->addChild(grandchild);

    GetParam().remove(parent, child);

    EXPECT_EQ(child->getParent(), nullptr);
    EXPECT_TRUE(child->getAncestors().empty());
    // The grandchild stays attached to the removed child, and the old parent has vanished from its
    // ancestor list too.
    EXPECT_EQ(grandchild->getAncestors(), std::vector<Node*>{child.get()});
    // Null after ParentDestroyed, where no child list is left to look at.
    if (parent) {
        EXPECT_TRUE(parent->getChildren().empty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Ways, NodeRemoval,
    testing::Values(
        Removal{"RemoveChild", [](NodePtr& parent, const NodePtr& child) { parent->removeChild(child); }},
        Removal{"RemoveChildByPointer",
                [](NodePtr& parent, const NodePtr& child) { parent->removeChild(child.get()); }},
        Removal{"DetachChild",
                [](NodePtr& parent, const NodePtr& child) {
                    // Takes a bare pointer and hands back the owning one.
                    EXPECT_EQ(parent->detachChild(child.get()), child);
                }},
        Removal{"RemoveAllChildren", [](NodePtr& parent, const NodePtr&) { parent->removeAllChildren(); }},
        Removal{"ReplaceChild",
                [](NodePtr& parent, const NodePtr& child) {
                    // The replacement now sits in the old child's slot, so it is cleared out
                    // afterwards to meet the shared check for an empty parent.
                    EXPECT_EQ(parent->replaceChild(child, named("other")), child);
                    parent->removeAllChildren();
                }},
        Removal{"AutoRemovedByTheDrawPass",
                [](NodePtr& parent, const NodePtr& child) {
                    // Hiding the child makes its isFinished() true; with auto-removal on, the
                    // parent's next render then drops it, even though it still has a grandchild.
                    child->setVisible(false);
                    child->setAutoRemove(true, false);
                    parent->render();
                }},
        Removal{"ParentDestroyed", [](NodePtr& parent, const NodePtr&) { parent.reset(); }}),
    [](const testing::TestParamInfo<Removal>& info) { return std::string(info.param.name); });

TEST(NodeTree, ReplaceChildTakesTheSlotAndLeavesUnknownChildrenAlone) {
    std::vector<std::string> log;
    auto parent = std::make_shared<TreeNode>("parent", &log);
    auto a = named("a");
    auto b = named("b");
    auto c = named("c");
    parent->addChild(a);
    parent->addChild(b);
    parent->addChild(c);
    log.clear();

    // A sibling as the replacement leaves its own slot.
    EXPECT_EQ(parent->replaceChild(a, c), a);
    EXPECT_EQ(childNames(parent->getChildren()), (std::vector<std::string>{"c", "b"}));
    EXPECT_EQ(c->getParent(), parent);
    // a left the tree above, so there is no slot to fill: the result is null and d is not added.
    EXPECT_EQ(parent->replaceChild(a, named("d")), nullptr);
    EXPECT_EQ(childNames(parent->getChildren()), (std::vector<std::string>{"c", "b"}));
    // Replacing a child with itself succeeds and keeps both its slot and its parent.
    EXPECT_EQ(parent->replaceChild(b, b), b);
    EXPECT_EQ(childNames(parent->getChildren()), (std::vector<std::string>{"c", "b"}));
    EXPECT_EQ(b->getParent(), parent);
}

TEST(NodeTree, ANodeCannotBecomeAChildInsideItsOwnSubtree) {
    auto root = named("root");
    auto child = named("child");
    root->addChild(child);
    // Root is already child's ancestor, so this would close a loop. The call is ignored, as is
    // adding root to itself on the next line.
    child->addChild(root);
    root->addChild(root);
    auto leaf = named("leaf");
    child->addChild(leaf);
    // A refused replacement returns null and leaves leaf in its slot; the old child must not be
    // detached before the new one has been accepted.
    EXPECT_EQ(child->replaceChild(leaf, root), nullptr);
    EXPECT_EQ(child->replaceChild(leaf, child), nullptr);
    EXPECT_EQ(root->getParent(), nullptr);
    EXPECT_EQ(childNames(root->getChildren()), std::vector<std::string>{"child"});
    EXPECT_EQ(childNames(child->getChildren()), std::vector<std::string>{"leaf"});
    EXPECT_EQ(leaf->getParent(), child);
}

TEST(NodeTree, SearchesByNameTypeAndPredicate) {
    //  root: a(x: b(hidden: c)), b, hidden c
    auto root = named("root");
    auto a = named("a");
    auto deepB = named("b");
    auto hidden = named("hidden");
    auto deepC = named("c");
    auto directB = named("b");
    auto hiddenC = named("c");
    hiddenC->setVisible(false);
    hidden->setVisible(false);
    root->addChild(a);
    a->addChild(deepB);
    deepB->addChild(hidden);
    hidden->addChild(deepC);
    root->addChild(directB);
    root->addChild(hiddenC);

    // Direct children are checked before any subtree, so directB wins although deepB sits under
    // the earlier child a.
    EXPECT_EQ(root->findChild("b", true), directB);
    EXPECT_EQ(root->findChild("c", false), hiddenC);
    EXPECT_EQ(root->findChild("hidden", false), nullptr);
    EXPECT_EQ(root->findChild("hidden", true), hidden);
    // The list form goes depth first instead: a's subtree is finished before directB is reached,
    // so deepB comes first.
    EXPECT_EQ(root->findChildrenByName("b", true), (std::vector<NodePtr>{deepB, directB}));
    // Name searches also go through invisible nodes: deepC is found below hidden.
    EXPECT_EQ(root->findChildrenByName("c", true), (std::vector<NodePtr>{deepC, hiddenC}));
    EXPECT_EQ(root->findChildrenByName("b", false), (std::vector<NodePtr>{directB}));

    struct Special : Node {};
    auto special = std::make_shared<Special>();
    deepC->addChild(special);
    EXPECT_EQ(root->findChildrenByType(typeid(Special), true), (std::vector<NodePtr>{special}));
    EXPECT_TRUE(root->findChildrenByType(typeid(Special), false).empty());

    auto isC = [](const NodePtr& node) { return node->getName() == "c"; };
    // The first level looks into invisible children only when visibleOnly is off; deeper down an
    // invisible subtree is never entered.
    EXPECT_EQ(root->findChildren(isC, true, false), (std::vector<NodePtr>{hiddenC}));
    // Hidden's own invisibility does not matter when the search starts from it, so deepC counts as
    // a first-level child here. From root, hidden lies deeper down and its subtree is skipped.
    EXPECT_EQ(hidden->findChildren(isC, true, false), (std::vector<NodePtr>{deepC}));
    EXPECT_EQ(root->findChildren(isC, false, false), (std::vector<NodePtr>{hiddenC}));
}

TEST(NodeTree, ShowOnlyChildHidesTheOthersAndSaysWhetherTheNameWasThere) {
    auto root = named("root");
    auto a = named("a");
    auto b = named("b");
    auto otherA = named("a");
    root->addChild(a);
    root->addChild(b);
    root->addChild(otherA);
    // Starts hidden so that the next call has to show b, not merely leave it as it was.
    b->setVisible(false);

    EXPECT_TRUE(root->showOnlyChild("b"));
    EXPECT_FALSE(a->isVisible());
    EXPECT_TRUE(b->isVisible());
    // Both children named "a" are shown, since the name need not be unique.
    EXPECT_TRUE(root->showOnlyChild("a"));
    EXPECT_TRUE(a->isVisible() && otherA->isVisible());
    EXPECT_FALSE(b->isVisible());
    // An unknown name returns false but still hides every child.
    EXPECT_FALSE(root->showOnlyChild("none"));
    EXPECT_FALSE(a->isVisible() || b->isVisible() || otherA->isVisible());
}

TEST(NodeTree, FirstLastChildAndAncestors) {
    auto root = named("root");
    EXPECT_EQ(root->getFirstChild(), nullptr);
    EXPECT_EQ(root->getLastChild(), nullptr);
    auto a = named("a");
    auto b = named("b");
    root->addChild(a);
    root->addChild(b);
    // This overload takes a bare pointer. The test keeps no copy and reaches the new node through
    // getLastChild below.
    a->addChild(new Node());
    EXPECT_EQ(root->getFirstChild(), a);
    EXPECT_EQ(root->getLastChild(), b);
    // Ancestors run from the root down to the direct parent.
    EXPECT_EQ(a->getLastChild()->getAncestors(), (std::vector<Node*>{root.get(), a.get()}));
}

// Exposes the cached matrices.
class MatrixNode : public Node {
public:
    using Node::dirty;
    using Node::inverseLocalMatrix;
};

// The fourth component is 1 so that the matrix's translation moves the point.
glm::vec2 apply(const glm::mat4& matrix, glm::vec2 point) {
    const glm::vec4 result = matrix * glm::vec4(point, 0.0f, 1.0f);
    return glm::vec2(result.x, result.y);
}

// Compares by component with a small tolerance, since rotation leaves rounding errors. Each
// argument is evaluated twice, so it should have no side effects.
#define EXPECT_VEC2_NEAR(expected, actual)                                                                   \
    do {                                                                                                     \
        EXPECT_NEAR((expected).x, (actual).x, 1e-4f);                                                        \
        EXPECT_NEAR((expected).y, (actual).y, 1e-4f);                                                        \
    } while (0)

TEST(NodePlacement, LocalMatrixTurnsAndScalesAboutTheAnchorAtThePosition) {
    auto node = std::make_shared<MatrixNode>();
    node->setSize({40.0f, 20.0f});
    node->setPosition(100.0f, 50.0f);
    node->setAnchor({10.0f, 5.0f});
    node->setScale({2.0f, 3.0f});
    node->setAngle(90.0f);
    const glm::mat4 local = node->getLocalMatrix();
    // Asking for the matrix rebuilt it and cleared the flag; the inverse read below was refreshed
    // in the same step.
    EXPECT_FALSE(node->dirty);
    EXPECT_VEC2_NEAR(glm::vec2(100.0f, 50.0f), apply(local, {10.0f, 5.0f}));
    // One unit along x grows to two and turns toward +y; one along y to three, toward −x.
    EXPECT_VEC2_NEAR(glm::vec2(100.0f, 52.0f), apply(local, {11.0f, 5.0f}));
    EXPECT_VEC2_NEAR(glm::vec2(97.0f, 50.0f), apply(local, {10.0f, 6.0f}));
    EXPECT_VEC2_NEAR(glm::vec2(11.0f, 5.0f), apply(node->inverseLocalMatrix, {100.0f, 52.0f}));

    // The custom matrix acts inside the node's own space and stays out of its inverse.
    node->setMatrix(glm::mat4(2.0f, 0, 0, 0, 0, 2.0f, 0, 0, 0, 0, 1.0f, 0, 0, 0, 0, 1.0f));
    // The custom matrix doubles (11, 6) to (22, 12) first. Less the anchor that is (12, 7), scaled
    // (24, 21), turned by 90 degrees (-21, 24), and moved to the position (79, 74).
    EXPECT_VEC2_NEAR(glm::vec2(79.0f, 74.0f), apply(node->getLocalMatrix(), {11.0f, 6.0f}));
    EXPECT_VEC2_NEAR(glm::vec2(11.0f, 5.0f), apply(node->inverseLocalMatrix, {100.0f, 52.0f}));
}

TEST(NodePlacement, AnAngleOf360DrawsLikeZeroAndRotateWrapsOnce) {
    auto node = std::make_shared<Node>();
    node->setPosition(5.0f, 5.0f);
    node->setAngle(360.0f);
    // Compared exactly: the float sine of a full turn is not quite 0, so a rotation computed from
    // 360 degrees would leave a residue and fail here.
    EXPECT_EQ(node->getLocalMatrix(), glm::translate(glm::mat4(1.0f), glm::vec3(5.0f, 5.0f, 0.0f)));

    struct Case {
        float angle, by, expected;
    };
    // A sum of 360 or more loses one full turn and no more: 20 + 350 = 370 gives 10, but 350 + 730
    // = 1080 gives 720. Negative sums stay as they are, so 10 - 30 gives -20.
    for (const Case& c : {Case{20, 350, 10}, Case{10, -30, -20}, Case{0, 360, 0}, Case{350, 730, 720}}) {
        node->setAngle(c.angle);
        node->rotate(c.by);
        EXPECT_FLOAT_EQ(node->getAngle(), c.expected) << c.angle << " + " << c.by;
    }
}

TEST(NodePlacement, ACentredNodeTakesItsAnchorFromItsSizeAtTheNextMatrixUpdate) {
    auto node = std::make_shared<MatrixNode>();
    node->setSize({100.0f, 40.0f});
    node->setCenter(true);
    EXPECT_EQ(node->getAnchor(), glm::vec3(50.0f, 20.0f, 0.0f));
    node->getLocalMatrix();
    // A new size does not mark the matrix dirty, so the anchor keeps half of the old size for now.
    node->setSize({60.0f, 10.0f});
    EXPECT_FALSE(node->dirty);
    EXPECT_EQ(node->getAnchor(), glm::vec3(50.0f, 20.0f, 0.0f));
    // Setting the position marks the matrix dirty; the rebuild that follows takes the anchor as
    // half of 60 x 10, which is (30, 5).
    node->setPosition(0.0f, 0.0f);
    node->getLocalMatrix();
    EXPECT_EQ(node->getAnchor(), glm::vec3(30.0f, 5.0f, 0.0f));
    // An explicit anchor ends centring, otherwise the next rebuild would overwrite it.
    node->setAnchor({1.0f, 2.0f});
    EXPECT_FALSE(node->isCentered());
}

TEST(NodePlacement, WorldSpaceGoesThroughEveryAncestor) {
    auto root = named("root");
    auto middle = named("middle");
    auto leaf = named("leaf");
    root->addChild(middle);
    middle->addChild(leaf);
    root->setPosition(10.0f, 20.0f);
    middle->setPosition(100.0f, 0.0f);
    middle->setScale({2.0f, 2.0f});
    leaf->setPosition(5.0f, 5.0f);
    leaf->setSize({10.0f, 20.0f});
    leaf->setAnchor({2.0f, 2.0f});

    EXPECT_EQ(root->getWorldPosition(), glm::vec3(10.0f, 20.0f, 0.0f));
    // Middle's scale doubles leaf's (5, 5) to (10, 10); adding (100, 0) and then (10, 20) gives
    // (120, 30). Leaf's own anchor plays no part.
    EXPECT_EQ(leaf->getWorldPosition(), glm::vec3(120.0f, 30.0f, 0.0f));
    // Half the size less the anchor, (5, 10) - (2, 2) = (3, 8), is added to the world position
    // without middle's scale.
    EXPECT_EQ(leaf->getWorldCenter(), glm::vec3(123.0f, 38.0f, 0.0f));
    // Here the anchor counts: (3, 3) - (2, 2) + (5, 5) = (6, 6), doubled to (12, 12) and moved by
    // both ancestors to (122, 32).
    EXPECT_VEC2_NEAR(glm::vec2(122.0f, 32.0f), leaf->localToWorld({3.0f, 3.0f}));
}

TEST(NodePlacement, RectAndIntersectionIgnoreTheAngle) {
    auto a = named("a");
    a->setPosition(10.0f, 10.0f);
    a->setAnchor({5.0f, 5.0f});
    a->setSize({10.0f, 10.0f});
    a->setScale({2.0f, 1.0f});
    a->setAngle(45.0f);
    // The corner is the position less the unscaled anchor, (10, 10) - (5, 5); only the size is
    // scaled, to 20 x 10.
    EXPECT_EQ(a->getRect(), tarn::Rect(5.0f, 5.0f, 20.0f, 10.0f));
    auto b = named("b");
    b->setPosition(25.0f, 15.0f);
    b->setSize({1.0f, 1.0f});
    // The rectangle of a ends at (25, 15), exactly where b begins, so touching counts as
    // intersecting. Half a unit further right it no longer does.
    EXPECT_TRUE(a->intersects(*b));
    b->setPosition(25.5f, 15.0f);
    EXPECT_FALSE(a->intersects(*b));
}

TEST(NodePlacement, SizeAndEnabledChangesAlwaysCallTheirHooks) {
    std::vector<std::string> log;
    auto node = std::make_shared<TreeNode>("n", &log);
    node->setEnabled(true);
    // The value is not compared with the old one, so the hook fires again for an unchanged state.
    node->setEnabled(true);
    node->setSize({1.0f, 1.0f});
    EXPECT_TRUE(node->isSizeSet());
    EXPECT_EQ(log, (std::vector<std::string>{"n enabled", "n enabled", "n resized"}));
}

} // namespace
