/*
 * Checks how XML elements become action objects through the registry shared by the process. A
 * typical test parses text or a fixture file into the fixture's document, has the registry build
 * the root element, and then checks the class, duration or behaviour of the result. Actions are
 * stepped directly, except in the delay test, which hands one to the ActionManager and advances
 * time through its updates.
 */
#include "actions/ActionManager.h"
#include "actions/ActionRegistry.h"
#include "actions/ColorAction.h"
#include "actions/EasingAction.h"
#include "actions/IntervalAction.h"
#include "actions/MoveAction.h"
#include "actions/MoveToAction.h"
#include "actions/RepeatAction.h"
#include "actions/RotateAction.h"
#include "actions/RotateToAction.h"
#include "actions/ScaleAction.h"
#include "actions/Sequence.h"
#include "actions/Spawn.h"
#include "actions/WaitAction.h"
#include "scene/Node.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <memory>
#include <string>
#include <typeinfo>

namespace {

using tarn::Action;
using tarn::ActionManager;
using tarn::ActionRegistry;
using tarn::IntervalAction;
using tarn::Node;

// Parses action text or a fixture file and builds its root through the registry.
class ActionFileTest : public testing::Test {
protected:
    // The manager outlives the test, so an action that a failed test leaves behind would stay
    // registered there. The node is still valid here because fixture members are destroyed after
    // TearDown.
    void TearDown() override { ActionManager::instance()->removeTarget(node.get()); }

    // The path is relative, so the tests must run from the directory that contains tests/. EXPECT
    // is used because the ASSERT macros cannot return from a non-void function; callers check the
    // result for null instead.
    std::unique_ptr<Action> buildFile(const std::string& name) {
        const std::string path = "tests/fixtures/actions/" + name;
        EXPECT_EQ(document.LoadFile(path.c_str()), tinyxml2::XML_SUCCESS) << path;
        return build();
    }
    std::unique_ptr<Action> buildText(const std::string& text) {
        EXPECT_EQ(document.Parse(text.c_str()), tinyxml2::XML_SUCCESS) << text;
        return build();
    }
    std::unique_ptr<Action> build() {
        // The caller owns what create returns, hence the immediate wrapping; a null result becomes
        // an empty pointer.
        return std::unique_ptr<Action>(ActionRegistry::instance()->create(document.RootElement()));
    }
    // Gives -1 for a null action or one that is not an IntervalAction, a value that matches none
    // of the expected durations.
    static float durationOf(const std::unique_ptr<Action>& action) {
        auto* interval = dynamic_cast<IntervalAction*>(action.get());
        return interval ? interval->getDuration() : -1.0f;
    }

    tinyxml2::XMLDocument document;
    std::shared_ptr<Node> node = std::make_shared<Node>();
};

struct TagCase {
    const char* tag;
    // A type_info object lives as long as the program, so keeping its address in a static table is
    // valid.
    const std::type_info* type;
};

class ActionRegistryTagTest : public ActionFileTest, public testing::WithParamInterface<TagCase> {};

TEST_P(ActionRegistryTagTest, BuildsTheClassOfTheTagLoadedButNotStarted) {
    const std::string tag = GetParam().tag;
    std::unique_ptr<Action> action = buildText("<" + tag + " d=\"0.5\"/>");
    ASSERT_NE(action, nullptr);
    // Applied to a reference to a polymorphic object, typeid yields the dynamic type, so a class
    // merely derived from the expected one would fail.
    const Action& built = *action;
    EXPECT_EQ(typeid(built), *GetParam().type);
    EXPECT_FALSE(action->isStarted());
    EXPECT_EQ(action->getTarget(), nullptr);
}

// The tag doubles as the test name, so a new row needs a unique tag made of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Tags, ActionRegistryTagTest,
    testing::Values(
        TagCase{"sequence", &typeid(tarn::Sequence)}, TagCase{"spawn", &typeid(tarn::Spawn)},
        TagCase{"wait", &typeid(tarn::WaitAction)}, TagCase{"easing", &typeid(tarn::EasingAction)},
        TagCase{"move", &typeid(tarn::MoveAction)}, TagCase{"move_to", &typeid(tarn::MoveToAction)},
        TagCase{"repeat", &typeid(tarn::RepeatAction)}, TagCase{"rotate", &typeid(tarn::RotateAction)},
        TagCase{"rotate_to", &typeid(tarn::RotateToAction)}, TagCase{"scale", &typeid(tarn::ScaleAction)},
        TagCase{"color", &typeid(tarn::ColorAction)}),
    [](const testing::TestParamInfo<TagCase>& info) { return std::string(info.param.tag); });

TEST_F(ActionFileTest, AnUnknownRootTagGivesNoActionAndNoMessage) {
    testing::internal::CaptureStdout();
    std::unique_ptr<Action> action = buildFile("unknown_root.xml");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(action, nullptr);
}

TEST_F(ActionFileTest, TagsMatchInTheirExactCaseOnlySoOtherCasesAreSkipped) {
    std::unique_ptr<Action> sequence = buildFile("case_mismatch.xml");
    ASSERT_NE(sequence, nullptr);
    EXPECT_FLOAT_EQ(durationOf(sequence), 0.1f) << "one entry: the lower-case wait";
}

TEST_F(ActionFileTest, ChildrenOfAnActionWithoutInnerActionsAreDiscarded) {
    std::unique_ptr<Action> wait = buildFile("leaf_with_child.xml");
    ASSERT_NE(wait, nullptr);
    EXPECT_EQ(durationOf(wait), 0.2f);
    wait->start(node);
    // One step of the full 0.2 s must be enough to finish; a child that had been kept could change
    // that.
    wait->step(0.2f);
    EXPECT_TRUE(wait->isDone());
}

TEST_F(ActionFileTest, ASequenceDelayStartsTheFirstChildLaterAndLogsUntilThen) {
    std::unique_ptr<Action> sequence = buildFile("delayed_sequence.xml");
    ASSERT_NE(sequence, nullptr);
    EXPECT_FLOAT_EQ(durationOf(sequence), 0.3f);
    // The raw pointer passes to the node's run, so the unique_ptr has to let go of it first.
    node->runAction(sequence.release());
    ActionManager* manager = ActionManager::instance();

    testing::internal::CaptureStdout();
    manager->update(0.1f); // twelve full sub-steps and a sliver, all before the child's time
    std::string expected;
    for (int pass = 0; pass < 13; ++pass) {
        expected += "Sequence: no inner!\n";
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), expected);

    testing::internal::CaptureStdout();
    // Time is now 0.195 s. The log of this stretch is thrown away, and the next update's first
    // sub-step, about 0.0083 s long, already passes 0.2 s, so that update must log nothing.
    manager->update(0.095f);
    testing::internal::GetCapturedStdout();
    testing::internal::CaptureStdout();
    manager->update(0.05f);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "the wait runs from 0.2 s on";
    manager->update(0.04f);
    EXPECT_TRUE(manager->hasAction(node.get())) << "0.285 s have passed";
    // 0.305 s in total is past the 0.3 s duration, so the manager drops the action.
    manager->update(0.02f);
    EXPECT_FALSE(manager->hasAction(node.get()));
}

TEST_F(ActionFileTest, ANullElementGivesNoActionAndLoadingNullDoesNothing) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(ActionRegistry::instance()->create(nullptr), nullptr);
    // Unlike an unknown tag, a null element does log; only the presence of a message is checked,
    // not its wording.
    EXPECT_NE(testing::internal::GetCapturedStdout(), "");
    tarn::WaitAction wait(0.5f);
    wait.load(nullptr);
    EXPECT_EQ(wait.getDuration(), 0.5f);
}

} // namespace
