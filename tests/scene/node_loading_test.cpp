/*
 * Checks how nodes take their properties, children and states from XML. One half feeds attribute
 * maps straight to a node and pins down which of two competing attributes wins and what unreadable
 * text does. The other half loads fixture files, covering nested content, files that include
 * themselves, missing files and repeated loads, and ends with the factory that turns elements into
 * nodes. Loading works on an existing node, so much of the checking is about what survives from
 * before.
 */
#include "core/Value.h"
#include "scene/Effect.h"
#include "scene/Node.h"
#include "scene/NodeFactory.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using tarn::Node;
using tarn::Value;
using NodePtr = std::shared_ptr<Node>;
using Attributes = std::map<std::string, Value>;

// A relative path: the tests have to be started from the directory that contains tests/.
const std::string fixtures = "tests/fixtures/scene/";

// Counts its resize calls and notes the size at each.
class SizedNode : public Node {
public:
    // getSize has three components and is cut to two for the comparison. Sizes set while a case is
    // prepared are recorded too, so expected lists begin with those.
    void onResize() override { resizes.push_back(glm::vec2(getSize())); }
    std::vector<glm::vec2> resizes;
};

struct AttributeCase {
    const char* name;
    Attributes attributes;
    // May be empty, in which case the node starts with its defaults.
    std::function<void(SizedNode&)> prepare;
    std::function<void(const SizedNode&)> check;
};

class NodeAttributes : public testing::TestWithParam<AttributeCase> {};

// The attributes sit in a std::map, which iterates by key bytes, so when two attributes write the
// same property the later name wins. A prefix comes before its longer form ("c" before "color"),
// and capitals come before the underscore ("stateStop" before "state_stop"). Renaming an attribute
// can therefore change which one takes effect.
TEST_P(NodeAttributes, AreAppliedInByteOrderOfTheirNames) {
    auto node = std::make_shared<SizedNode>();
    if (GetParam().prepare) {
        GetParam().prepare(*node);
    }
    node->loadAttributes(GetParam().attributes);
    GetParam().check(*node);
}

// "scale" sets x and y to 2 and leaves z at 1, then "scale_y" replaces y, giving (2, 3, 1). A
// colour of six digits gets a full alpha of FF, so "00ff00" is read as 0xFF00FF00.
INSTANTIATE_TEST_SUITE_P(
    Cases, NodeAttributes,
    testing::Values(AttributeCase{"ScaleYOverridesScale",
                                  {{"scale", Value("2")}, {"scale_y", Value("3")}},
                                  nullptr,
                                  [](const SizedNode& n) { EXPECT_EQ(n.getScale(), glm::vec3(2, 3, 1)); }},
                    AttributeCase{"ColorOverridesC",
                                  {{"color", Value("00ff00")}, {"c", Value("ff0000")}},
                                  nullptr,
                                  [](const SizedNode& n) { EXPECT_EQ(n.getColor().value, 0xFF00FF00u); }},
                    AttributeCase{"ScissorOverridesClipAndClipping",
                                  {{"clip", Value("1")}, {"clipping", Value("1")}, {"scissor", Value("0")}},
                                  nullptr,
                                  [](const SizedNode& n) { EXPECT_FALSE(n.isClipping()); }},
                    AttributeCase{"SnakeCaseStateStopOverridesCamelCase",
                                  {{"stateStop", Value("1")}, {"state_stop", Value("no")}},
                                  nullptr,
                                  [](const SizedNode& n) { EXPECT_FALSE(n.isStateStop()); }},
                    AttributeCase{"AnchorCenterTakesHalfTheSize",
                                  {{"anchor", Value("center")}},
                                  [](SizedNode& n) {
                                      n.setSize({100, 40});
                                  },
                                  [](const SizedNode& n) {
                                      EXPECT_TRUE(n.isCentered());
                                      // Half of 100×40. The size has to be there first for the
                                      // anchor to come out as (50, 20) right after loading.
                                      EXPECT_EQ(n.getAnchor(), glm::vec3(50, 20, 0));
                                  }},
                    AttributeCase{"OtherAnchorTextEndsCentringAndKeepsTheAnchor",
                                  {{"anchor", Value("left")}},
                                  [](SizedNode& n) {
                                      n.setSize({100, 40});
                                      // Centring first gives the anchor (50, 20); the text "left"
                                      // then switches centring off but leaves those numbers in
                                      // place.
                                      n.setCenter(true);
                                  },
                                  [](const SizedNode& n) {
                                      EXPECT_FALSE(n.isCentered());
                                      EXPECT_EQ(n.getAnchor(), glm::vec3(50, 20, 0));
                                  }},
                    AttributeCase{"AnchorXComesAfterAnchor",
                                  {{"anchor", Value("center")}, {"anchor_x", Value("7")}},
                                  [](SizedNode& n) {
                                      n.setSize({100, 40});
                                  },
                                  [](const SizedNode& n) {
                                      // "anchor" has set (50, 20) and centring; "anchor_x" then
                                      // replaces x alone and has to end centring, since a centred
                                      // anchor follows the size.
                                      EXPECT_FALSE(n.isCentered());
                                      EXPECT_EQ(n.getAnchor(), glm::vec3(7, 20, 0));
                                  }},
                    AttributeCase{"UnknownAlignmentsLeaveTheOldOnes",
                                  {{"parentAlign", Value("middle")}, {"parentVAlign", Value("Top")}},
                                  [](SizedNode& n) {
                                      // Set to known values first, so that a text which is not
                                      // recognised can be seen to change nothing. "Top" with a
                                      // capital is such a text.
                                      n.setParentAlign(Node::HorizontalAlign::Right);
                                      n.setParentVAlign(Node::VerticalAlign::Center);
                                  },
                                  [](const SizedNode& n) {
                                      EXPECT_EQ(n.getParentAlign(), Node::HorizontalAlign::Right);
                                      EXPECT_EQ(n.getParentVAlign(), Node::VerticalAlign::Center);
                                  }},
                    AttributeCase{"WidthAloneResizesOnceAndKeepsTheHeight",
                                  {{"w", Value("100")}},
                                  [](SizedNode& n) {
                                      n.setSize({1, 8});
                                  },
                                  [](const SizedNode& n) {
                                      // The first entry is the setSize call above; loading adds
                                      // exactly one more, with the old height of 8.
                                      EXPECT_EQ(n.resizes, (std::vector<glm::vec2>{{1, 8}, {100, 8}}));
                                  }},
                    AttributeCase{"HeightIsAppliedBeforeWidth",
                                  {{"w", Value("100")}, {"h", Value("40")}},
                                  nullptr,
                                  [](const SizedNode& n) {
                                      // "h" sorts before "w", and each is applied as a resize of
                                      // its own. onResize therefore sees the half-finished size
                                      // (0, 40) before (100, 40), and an override must cope with
                                      // that.
                                      EXPECT_EQ(n.resizes, (std::vector<glm::vec2>{{0, 40}, {100, 40}}));
                                      EXPECT_TRUE(n.isSizeSet());
                                  }},
                    AttributeCase{"NumbersThatDoNotParseLeaveThePropertyAlone",
                                  {{"x", Value("")},
                                   {"y", Value("12abc")},
                                   {"w", Value("auto")},
                                   {"angle", Value("-")},
                                   {"scale", Value("1e999")}},
                                  [](SizedNode& n) {
                                      // Values that differ from the defaults, so that a property
                                      // left alone can be told from one reset to zero.
                                      n.setPosition(3, 4);
                                      n.setSize({5, 6});
                                      n.setAngle(30);
                                  },
                                  [](const SizedNode& n) {
                                      // A number at the start of the text is enough: "12abc" gives
                                      // y = 12. Empty text gives none and x stays 3.
                                      EXPECT_EQ(n.getPosition(), glm::vec3(3, 12, 0));
                                      EXPECT_EQ(n.getSize(), glm::vec3(5, 6, 0));
                                      EXPECT_EQ(n.getAngle(), 30.0f);
                                      // "1e999" is beyond the range of a float and is refused like
                                      // text without a number, leaving the scale at 1.
                                      EXPECT_EQ(n.getScale(), glm::vec3(1, 1, 1));
                                      // The one resize comes from setSize above: a width that
                                      // cannot be read must not cause another.
                                      EXPECT_EQ(n.resizes.size(), 1u);
                                  }},
                    AttributeCase{"FlagsAndTexts",
                                  {{"visible", Value("no")},
                                   {"enabled", Value("2")},
                                   {"fillParent", Value("true")},
                                   {"centerParent", Value("Yes")},
                                   {"fitParent", Value("0")},
                                   {"name", Value("panel")},
                                   {"action", Value("data/actions/x.xml")},
                                   {"unknown", Value("anything")}},
                                  nullptr,
                                  [](const SizedNode& n) {
                                      // "no" and "0" read as false, "true" and "Yes" as true. The
                                      // attribute with an unknown name is passed over without
                                      // disturbing the others.
                                      EXPECT_FALSE(n.isVisible());
                                      EXPECT_TRUE(n.isEnabled());
                                      EXPECT_TRUE(n.isFillParent());
                                      EXPECT_TRUE(n.isCenterParent());
                                      EXPECT_FALSE(n.isFitParent());
                                      EXPECT_EQ(n.getName(), "panel");
                                      EXPECT_EQ(n.getActionFile(), "data/actions/x.xml");
                                  }}),
    [](const testing::TestParamInfo<AttributeCase>& info) { return std::string(info.param.name); });

std::vector<std::string> namesOf(const std::vector<NodePtr>& nodes) {
    std::vector<std::string> names;
    for (const auto& node : nodes) {
        names.push_back(node->getName());
    }
    return names;
}

TEST(NodeLoading, AFileBuildsTheTreeOfKnownTagsWithTheirStates) {
    auto root = std::make_shared<Node>();
    // Set before loading and expected unchanged below: a load does not first put the node back to
    // its defaults.
    root->setColor(0xFF123456u);
    root->loadFromFile(fixtures + "tree.sg.xml");

    // The file's root element is applied to the node that loads it and does not become a child of
    // it.
    EXPECT_EQ(root->getName(), "ignored-root-tag");
    EXPECT_EQ(root->getPosition(), glm::vec3(3, 4, 0));
    EXPECT_EQ(root->getColor().value, 0xFF123456u);
    EXPECT_EQ(namesOf(root->getChildren()), (std::vector<std::string>{"panel", "footer"}));
    // The second argument chooses the depth: false looks at direct children, true also searches
    // below them, as needed for "label" and "button" inside the panel.
    NodePtr panel = root->findChild("panel", false);
    EXPECT_EQ(namesOf(panel->getChildren()), (std::vector<std::string>{"label", "button"}));
    // "anchor" comes before "h" and "w": the anchor follows the size at the next matrix update.
    EXPECT_TRUE(panel->isCentered());
    // Called for its side effect: updating the matrix recomputes a centred anchor from the present
    // size. Without it the anchor would still be the one taken before the size was known.
    panel->getLocalMatrix();
    EXPECT_EQ(panel->getAnchor(), glm::vec3(50, 25, 0));
    EXPECT_FALSE(panel->isVisible());
    const Node& panelNode = *panel;
    EXPECT_EQ(typeid(panelNode), typeid(Node));
    EXPECT_EQ(root->findChild("label", true)->getColor().value, 0xFF00FF00u);
    NodePtr button = root->findChild("button", true);
    EXPECT_FALSE(button->isEnabled());
    EXPECT_EQ(button->getScale(), glm::vec3(2, 3, 1));
    EXPECT_EQ(button->getAngle(), 45.0f);
    EXPECT_TRUE(root->findChild("footer", false)->isStateStop());

    // The later of two states of one name counts; a half size and a nameless state count for nothing.
    const tarn::NodeState* popup = root->findState("popup");
    ASSERT_NE(popup, nullptr);
    // The flags tell which fields a state sets. Here x alone is given, so hasX is set while
    // hasPosition stays false, and position.x is the component to read.
    EXPECT_TRUE(popup->hasX);
    EXPECT_FALSE(popup->hasPosition || popup->hasColor);
    EXPECT_EQ(popup->position.x, 30.0f);
    const tarn::NodeState* half = root->findState("half");
    ASSERT_NE(half, nullptr);
    EXPECT_FALSE(half->hasSize);
    // A state without a name is not stored, so looking up the empty string finds nothing.
    EXPECT_EQ(root->findState(""), nullptr);
}

TEST(NodeLoading, LoadingAgainDropsTheChildrenAndAMissingFileLoadsNothing) {
    // Passing a path to the constructor loads the file at once, as loadFromFile does.
    auto root = std::make_shared<Node>(fixtures + "tree.sg.xml");
    root->setName("kept");
    root->loadFromFile(fixtures + "does_not_exist.xml");
    // The old children go even when the new file cannot be read, whereas the node's own name and
    // position stay as they were.
    EXPECT_TRUE(root->getChildren().empty());
    EXPECT_EQ(root->getName(), "kept");
    EXPECT_EQ(root->getPosition(), glm::vec3(3, 4, 0));
}

TEST(NodeLoading, ContentIsLoadedFirstAndTheElementsOwnAttributesWin) {
    auto root = std::make_shared<Node>(fixtures + "uses_panel.xml");
    ASSERT_EQ(root->getChildren().size(), 1u);
    NodePtr panel = root->getFirstChild();
    // The included content fills the panel first and the element's own attributes are applied over
    // it. What the element does not set, such as the name here, stays as the content gave it.
    EXPECT_EQ(panel->getPosition(), glm::vec3(5, 7, 0));
    EXPECT_EQ(panel->getName(), "fromPanel");
    EXPECT_EQ(panel->getScale(), glm::vec3(3, 3, 1));
    // Child order follows the same sequence: included children come first and therefore lie below
    // the element's own.
    EXPECT_EQ(namesOf(panel->getChildren()), (std::vector<std::string>{"included", "own"}));
}

TEST(NodeLoading, ContentThatIncludesItselfIsStopped) {
    // The inclusion of a file by itself is skipped, while the rest of the file still loads: the
    // name and the one child are there.
    auto direct = std::make_shared<Node>(fixtures + "self.xml");
    EXPECT_EQ(direct->getName(), "self");
    EXPECT_EQ(namesOf(direct->getChildren()), (std::vector<std::string>{"child"}));

    // The load goes from fromA to fromB and ends there, because the next step would enter a file
    // that is still being loaded.
    auto loop = std::make_shared<Node>(fixtures + "loop_a.xml");
    NodePtr fromA = loop->findChild("fromA", false);
    ASSERT_NE(fromA, nullptr);
    NodePtr fromB = fromA->findChild("fromB", false);
    ASSERT_NE(fromB, nullptr);
    EXPECT_TRUE(fromB->getChildren().empty());

    // The chain is left clean: the same file loads again in full.
    auto again = std::make_shared<Node>(fixtures + "loop_a.xml");
    // The record of files being loaded must be cleared as each one finishes. If loop_a stayed in
    // it, this second load would be stopped as though it were inside itself.
    EXPECT_NE(again->findChild("fromB", true), nullptr);
}

TEST(NodeLoading, UnparsableNumbersInAFileAreLoggedAndSkipped) {
    auto root = std::make_shared<Node>(fixtures + "bad_numbers.xml");
    // Each number is judged separately: x stays 0 while y takes 12, and the width stays 0 while
    // the height takes 40.
    EXPECT_EQ(root->getPosition(), glm::vec3(0, 12, 0));
    EXPECT_EQ(root->getSize(), glm::vec3(0, 40, 0));
    EXPECT_EQ(root->getScale(), glm::vec3(1, 1, 1));
    const tarn::NodeState* odd = root->findState("odd");
    ASSERT_NE(odd, nullptr);
    // States follow the same rule: an unreadable value leaves its flag off, so the state does not
    // touch that property, and the readable y still counts.
    EXPECT_TRUE(odd->hasY);
    EXPECT_FALSE(odd->hasPosition || odd->hasX || odd->hasSize);
}

TEST(NodeFactory, MakesPlainContainersAndNothingForOtherTags) {
    tinyxml2::XMLDocument document;
    ASSERT_EQ(
        document.Parse(
            "<r><container name='c' x='2'><container/></container><Container/><drag_box/><effect/></r>"),
        tinyxml2::XML_SUCCESS);
    // The element pointers belong to the document, which has to live until the last create call.
    const tinyxml2::XMLElement* first = document.RootElement()->FirstChildElement();
    NodePtr made = tarn::NodeFactory::instance()->create(first);
    ASSERT_NE(made, nullptr);
    // typeid needs the object itself, not the shared pointer, to report the dynamic class.
    const Node& madeNode = *made;
    EXPECT_EQ(typeid(madeNode), typeid(Node));
    EXPECT_EQ(made->getName(), "c");
    EXPECT_EQ(made->getChildren().size(), 1u);
    // The node comes back detached, although its element has a parent in the document; adding it
    // to a tree is up to the caller.
    EXPECT_EQ(made->getParent(), nullptr);
    // The next sibling is "Container" with a capital, which is not a known tag and gives null.
    EXPECT_EQ(tarn::NodeFactory::instance()->create(first->NextSiblingElement()), nullptr);
    NodePtr effect = tarn::NodeFactory::instance()->create(document.RootElement()->LastChildElement());
    ASSERT_NE(effect, nullptr);
    const Node& effectNode = *effect;
    EXPECT_EQ(typeid(effectNode), typeid(tarn::Effect));
    // A null element is allowed and gives null, so the result of a sibling or child lookup can be
    // passed on unchecked.
    EXPECT_EQ(tarn::NodeFactory::instance()->create(nullptr), nullptr);
}

} // namespace
