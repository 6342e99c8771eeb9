/*
 * Checks where a node list places its children in its column, row-wrapping and column-wrapping
 * modes. The tests build lists and children of fixed sizes, let adding, removing or an explicit
 * arrange call run the layout, and compare positions in child order. Layouts must depend on the
 * current children and the list's size, not on where an earlier pass left things, and a last test
 * covers the mode's text form.
 */
#include "core/Value.h"
#include "scene/Node.h"
#include "scene/NodeList.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using tarn::Node;
using tarn::NodeList;
using tarn::Value;
using NodePtr = std::shared_ptr<Node>;
using Points = std::vector<glm::vec2>;

NodePtr box(float width, float height) {
    auto node = std::make_shared<Node>();
    node->setSize(glm::vec2(width, height));
    return node;
}

// The mode and size are set before a child is added, because adding one already runs the layout
// with them.
std::shared_ptr<NodeList> list(int mode, glm::vec2 size) {
    auto result = std::make_shared<NodeList>();
    result->setArrangeMode(mode);
    result->setSize(size);
    return result;
}

// Points come in child order, so a comparison checks the order of placement as well as the places.
// The conversion to two components drops z.
Points positions(const Node& parent) {
    Points result;
    for (const NodePtr& child : parent.getChildren()) {
        result.emplace_back(child->getPosition());
    }
    return result;
}

// Five children of 100×50 in a list 250 wide wrap into rows of two.
class FiveInARow : public testing::Test {
protected:
    void SetUp() override {
        rows = list(NodeList::HorizontalLines, {250, 0});
        // One test calls SetUp again for each of its cases, so the old children have to go first.
        children.clear();
        for (int i = 0; i < 5; ++i) {
            children.push_back(box(100, 50));
            rows->addChild(children.back());
        }
    }

    std::shared_ptr<NodeList> rows;
    std::vector<NodePtr> children;
};

TEST_F(FiveInARow, FillRowsAndWrapAtTheWidth) {
    // The third child would end at 300, past the width of 250, and so starts the second row at y =
    // 50.
    EXPECT_EQ(positions(*rows), (Points{{0, 0}, {100, 0}, {0, 50}, {100, 50}, {0, 100}}));
    // Nothing in SetUp asks for this: a list is a state stop from the start.
    EXPECT_TRUE(rows->isStateStop());
}

TEST_F(FiveInARow, ReflowWithoutGapsAfterRemovals) {
    const struct {
        const char* name;
        float width;
        std::vector<int> removed;
        Points expected;
    } cases[] = {
        {"first", 250, {0}, {{0, 0}, {100, 0}, {0, 50}, {100, 50}}},
        {"first two", 250, {0, 1}, {{0, 0}, {100, 0}, {0, 50}}},
        {"middle", 250, {2}, {{0, 0}, {100, 0}, {0, 50}, {100, 50}}},
        // One child per row: the new first child stood on the second line, and the layout must not
        // start from there.
        {"first of a column", 150, {0}, {{0, 0}, {0, 50}, {0, 100}, {0, 150}}},
        {"first two of a column", 150, {0, 1}, {{0, 0}, {0, 50}, {0, 100}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Removals change the list, so each case starts from a new one with five children.
        SetUp();
        rows->setSize(glm::vec2(c.width, 0));
        // Lays out for the case's width before removing. At 150 two children of 100 do not fit
        // side by side, so the second child stands at y = 50 when the first one goes.
        rows->arrange(nullptr);
        for (int index : c.removed) {
            rows->removeChild(children[index]);
        }
        EXPECT_EQ(positions(*rows), c.expected);
    }
}

TEST_F(FiveInARow, RepeatedLayoutsDoNotDrift) {
    const Points first = positions(*rows);
    for (int pass = 0; pass < 3; ++pass) {
        rows->arrange(nullptr);
    }
    EXPECT_EQ(positions(*rows), first);
    // Taking the first child off and back on puts it last, in a fresh grid.
    rows->addChild(children[0]);
    // Equal sizes give the same grid in a new order. Five points, not six, also show that the
    // child was moved and not listed twice.
    EXPECT_EQ(positions(*rows), first);
}

// In the first case even the first child exceeds a width of 0 and wraps, so positions start at y =
// 50 and not at 0. In the column case the third child would end at 150, past the height of 120,
// and moves to x = 100.
TEST(NodeList, ArrangesInEachMode) {
    const struct {
        const char* name;
        int mode;
        glm::vec2 size;
        std::vector<glm::vec2> children;
        Points expected;
    } cases[] = {
        {"no width puts every child on a line of its own",
         NodeList::HorizontalLines,
         {0, 0},
         {{100, 50}, {100, 50}, {100, 50}},
         {{0, 50}, {0, 100}, {0, 150}}},
        {"a first child wider than the list leaves the first line empty",
         NodeList::HorizontalLines,
         {150, 0},
         {{200, 50}, {100, 50}},
         {{0, 50}, {0, 100}}},
        {"columns wrap at the height",
         NodeList::VerticalLines,
         {0, 120},
         {{100, 50}, {100, 50}, {100, 50}, {100, 50}},
         {{0, 0}, {0, 50}, {100, 0}, {100, 50}}},
        {"a column stacks by heights",
         NodeList::Vertical,
         {0, 0},
         {{10, 30}, {10, 20}, {10, 40}},
         {{0, 0}, {0, 30}, {0, 50}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto nodes = list(c.mode, c.size);
        for (const glm::vec2& childSize : c.children) {
            nodes->addChild(box(childSize.x, childSize.y));
        }
        EXPECT_EQ(positions(*nodes), c.expected);
    }
}

TEST(NodeList, VerticalModeKeepsEachXAndClosesGapsOnRemoval) {
    auto column = list(NodeList::Vertical, {0, 0});
    std::vector<NodePtr> children = {box(10, 30), box(10, 20), box(10, 40)};
    // The layout must overwrite y = 500 with the running height of 30 and leave x = 7 alone.
    children[1]->setPosition(7, 500);
    for (const NodePtr& child : children) {
        column->addChild(child);
    }
    EXPECT_EQ(positions(*column), (Points{{0, 0}, {7, 30}, {0, 50}}));
    column->removeChild(children[0]);
    // With the 30 high child gone, the second moves up to 0 and the third to 20, the height of the
    // one above it.
    EXPECT_EQ(positions(*column), (Points{{7, 0}, {0, 20}}));
}

TEST(NodeList, ReadsItsArrangeModeAndKeepsItForUnknownText) {
    const struct {
        const char* text;
        int mode;
    } cases[] = {
        {"vertical", NodeList::Vertical},
        {"horizontal_lines", NodeList::HorizontalLines},
        {"horizontalLines", NodeList::HorizontalLines},
        {"vertical_lines", NodeList::VerticalLines},
        {"verticalLines", NodeList::VerticalLines},
        {"diagonal", NodeList::Vertical},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        NodeList nodes;
        // Starts from a mode other than the default, so that "diagonal" ending as Vertical shows
        // the old mode was kept and not reset.
        nodes.setArrangeMode(NodeList::Vertical);
        nodes.loadAttributes({{"arrangeMode", Value(c.text)}, {"w", Value("250")}});
        EXPECT_EQ(nodes.getArrangeMode(), c.mode);
        EXPECT_EQ(nodes.getSize().x, 250.0f) << "the node's own attributes are read too";
    }
    NodeList plain;
    plain.loadAttributes({});
    // Without attributes the list has the default mode, wrapping rows.
    EXPECT_EQ(plain.getArrangeMode(), NodeList::HorizontalLines);
}

} // namespace
