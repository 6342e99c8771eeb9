/*
 * Checks what leaf actions do to a node's position, scale, angle and color over time. The
 * table-driven test builds each action from XML through the registry, starts and steps it by hand,
 * and compares a full snapshot of the node after every call, so a change to an unrelated property
 * fails too. Separate tests cover a repeated move, angles across the 0/360 boundary and actions
 * started without a target.
 */
#include "actions/ActionManager.h"
#include "actions/ActionRegistry.h"
#include "actions/ColorAction.h"
#include "actions/MoveAction.h"
#include "actions/RepeatAction.h"
#include "actions/RotateToAction.h"
#include "scene/Node.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

using tarn::Action;
using tarn::Color;
using tarn::Node;

// What a leaf action can change on its node.
struct Look {
    glm::vec2 position;
    glm::vec2 scale;
    float angle;
    // The alpha byte is the highest one here but comes last in XML: "FF000080" is stored as
    // 0x80FF0000. Six digits leave alpha at FF, so "000000" becomes 0xFF000000.
    uint32_t color;

    // Floats are compared exactly, so table rows should use steps and values that floats represent
    // without rounding, such as 0.5 or 1.5.
    bool operator==(const Look& other) const {
        return position == other.position && scale == other.scale && angle == other.angle &&
               color == other.color;
    }
};

// Lets gtest print readable values when a comparison fails. The hex setting would stick to the
// stream, so it is set back to decimal at the end.
std::ostream& operator<<(std::ostream& out, const Look& look) {
    return out << "position (" << look.position.x << ", " << look.position.y << ") scale (" << look.scale.x
               << ", " << look.scale.y << ") angle " << look.angle << " color " << std::hex << look.color
               << std::dec;
}

Look lookOf(const Node& node) {
    // Converting to vec2 keeps just x and y of the position and scale.
    return Look{glm::vec2(node.getPosition()), glm::vec2(node.getScale()), node.getAngle(),
                node.getColor().value};
}

// The node every case starts from.
constexpr Look resting{{10.0f, 20.0f}, {1.0f, 1.0f}, 90.0f, 0xFFFFFFFF};

// Looks after start (a step of -1) and after each further step.
struct LeafCase {
    const char* name;
    const char* xml;
    std::vector<std::pair<float, Look>> steps;
};

class LeafActionTest : public testing::TestWithParam<LeafCase> {};

TEST_P(LeafActionTest, ChangesItsPropertyLinearlyFromWhereTheNodeWasWhenStarted) {
    auto node = std::make_shared<Node>();
    node->setPosition(resting.position);
    node->setScale(resting.scale);
    node->setAngle(resting.angle);
    node->setColor(Color(resting.color));

    tinyxml2::XMLDocument document;
    ASSERT_EQ(document.Parse(GetParam().xml), tinyxml2::XML_SUCCESS);
    std::unique_ptr<Action> action(tarn::ActionRegistry::instance()->create(document.RootElement()));
    ASSERT_NE(action, nullptr);
    int index = 0;
    for (const auto& [dt, expected] : GetParam().steps) {
        // A negative time stands for the start call, so each row has to begin with one; a step of
        // 0 is a real step.
        if (dt < 0.0f) {
            action->start(node);
        } else {
            action->step(dt);
        }
        EXPECT_EQ(lookOf(*node), expected) << "after step " << index;
        ++index;
    }
    // The steps of a row must add up to at least the action's duration, or this fails.
    EXPECT_TRUE(action->isDone());
}

// Missing attributes read as 0, which means different things: "move" adds its values, so y stays
// at 20, while "move_to" and "scale" head for theirs, so y goes 20, 10, 0 and 1, 0.5, 0. "far"
// likewise leaves x at 0 and the node at 10. Halfway from FF to 00 is 127.5, cut to 7F. Without a
// duration, a color is applied on start, but a move_to waits for the first step.
INSTANTIATE_TEST_SUITE_P(
    Files, LeafActionTest,
    testing::Values(LeafCase{"Move",
                             R"(<move d="1" x="100"/>)",
                             {{-1.0f, resting},
                              {0.5f, {{60, 20}, {1, 1}, 90, 0xFFFFFFFF}},
                              {0.5f, {{110, 20}, {1, 1}, 90, 0xFFFFFFFF}}}},
                    LeafCase{"MoveToWithoutDurationArrivesAtTheFirstStepNotBefore",
                             R"(<move_to x="5" y="6"/>)",
                             {{-1.0f, resting}, {0.0f, {{5, 6}, {1, 1}, 90, 0xFFFFFFFF}}}},
                    LeafCase{"MoveToWithOnlyXTakesYToZero",
                             R"(<move_to d="1" x="30"/>)",
                             {{-1.0f, resting},
                              {0.5f, {{20, 10}, {1, 1}, 90, 0xFFFFFFFF}},
                              {0.5f, {{30, 0}, {1, 1}, 90, 0xFFFFFFFF}}}},
                    LeafCase{"ScaleWithOnlyXShrinksYToZero",
                             R"(<scale d="1" x="2"/>)",
                             {{-1.0f, resting},
                              {0.5f, {{10, 20}, {1.5f, 0.5f}, 90, 0xFFFFFFFF}},
                              {0.5f, {{10, 20}, {2, 0}, 90, 0xFFFFFFFF}}}},
                    LeafCase{"RotateToTurnsToZero",
                             R"(<rotate_to d="0.5"/>)",
                             {{-1.0f, resting},
                              {0.25f, {{10, 20}, {1, 1}, 45, 0xFFFFFFFF}},
                              {0.25f, {{10, 20}, {1, 1}, 0, 0xFFFFFFFF}}}},
                    LeafCase{"RotateFromAFileLeavesTheAngle",
                             R"(<rotate d="0.5"/>)",
                             {{-1.0f, resting}, {0.25f, resting}, {0.25f, resting}}},
                    LeafCase{"ColorBlendsEveryChannel",
                             R"(<color d="1" color="000000"/>)",
                             {{-1.0f, resting},
                              {0.5f, {{10, 20}, {1, 1}, 90, 0xFF7F7F7F}},
                              {0.5f, {{10, 20}, {1, 1}, 90, 0xFF000000}}}},
                    LeafCase{"ColorWithoutDurationIsThereWhenStarted",
                             R"(<color color="FF000080"/>)",
                             {{-1.0f, {{10, 20}, {1, 1}, 90, 0x80FF0000}},
                              {0.0f, {{10, 20}, {1, 1}, 90, 0x80FF0000}}}},
                    LeafCase{"UnreadableNumbersKeepTheirDefaults",
                             R"(<move d="1" x="far" y="5"/>)",
                             {{-1.0f, resting}, {1.0f, {{10, 25}, {1, 1}, 90, 0xFFFFFFFF}}}}),
    [](const testing::TestParamInfo<LeafCase>& info) { return info.param.name; });

TEST(LeafActions, RepeatedMoveGoesOnFromWhereTheLastCycleEnded) {
    auto node = std::make_shared<Node>();
    node->setPosition(glm::vec2(10.0f, 20.0f));
    tarn::RepeatAction repeat(new tarn::MoveAction(glm::vec2(100.0f, 0.0f), 1.0f));
    repeat.start(node);
    for (int i = 0; i < 3; ++i) {
        repeat.step(0.5f);
    }
    // The first cycle ends at x = 110 and the second is half done: 110 + 50 = 160. A cycle that
    // began again from the original position would give 60.
    EXPECT_EQ(glm::vec2(node->getPosition()), glm::vec2(160.0f, 20.0f));
    repeat.step(0.5f);
    EXPECT_EQ(glm::vec2(node->getPosition()), glm::vec2(210.0f, 20.0f));
}

TEST(LeafActions, AnglesAreNotWrapped) {
    auto node = std::make_shared<Node>();
    node->setAngle(350.0f);
    // Halfway between 350 and 10 is (350 + 10) / 2 = 180; taking the shorter way round would pass
    // through 0 instead.
    tarn::RotateToAction rotate(10.0f, 1.0f);
    rotate.start(node);
    rotate.step(0.5f);
    EXPECT_EQ(node->getAngle(), 180.0f) << "back through 180, not forward through 0";
}

TEST(LeafActions, ActionsWithoutATargetTouchNothing) {
    tarn::MoveAction move(glm::vec2(1.0f, 1.0f), 1.0f);
    move.start(nullptr);
    move.step(0.5f);
    // A color without duration is applied during start, so this covers a null target there, while
    // the move above covers it in a step.
    tarn::ColorAction color(Color(0xFF000000), 0.0f);
    color.start(nullptr);
    color.step(0.0f);
    EXPECT_TRUE(color.isDone());
}

} // namespace
