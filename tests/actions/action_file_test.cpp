#include "actions/Action.h"
#include "actions/ActionManager.h"
#include "actions/ActionRegistry.h"
#include "scene/Node.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <memory>
#include <string>

namespace {

using tarn::Action;
using tarn::ActionManager;
using tarn::Node;

// A node running an action file from the fixtures, advanced by whole frames through the manager.
class ActionFileRunTest : public testing::Test {
protected:
    void TearDown() override { manager->removeTarget(node.get()); }

    std::unique_ptr<Action> load(const std::string& name) {
        const std::string path = "tests/fixtures/actions/" + name;
        EXPECT_EQ(document.LoadFile(path.c_str()), tinyxml2::XML_SUCCESS) << path;
        return std::unique_ptr<Action>(tarn::ActionRegistry::instance()->create(document.RootElement()));
    }
    void run(const std::string& name) {
        std::unique_ptr<Action> action = load(name);
        ASSERT_NE(action, nullptr);
        node->runAction(action.release());
    }
    // Frames of 1/60 s, each split by the manager into sub-steps of at most 1/120 s.
    void frames(int count) {
        for (int i = 0; i < count; ++i) {
            manager->update(1.0f / 60.0f);
        }
    }
    float x() const { return node->getPosition().x; }
    float y() const { return node->getPosition().y; }

    ActionManager* manager = ActionManager::instance();
    tinyxml2::XMLDocument document;
    std::shared_ptr<Node> node = std::make_shared<Node>();
};

TEST_F(ActionFileRunTest, FadeOutWaitsThenRisesAndFadesTogether) {
    node->setPosition(glm::vec2(50.0f, 100.0f));
    run("fade_out.xml");
    frames(12); // 0.2 s: still in the pause
    EXPECT_EQ(y(), 100.0f);
    EXPECT_EQ(node->getColor().value, 0xFFFFFFFFu);

    frames(12); // 0.4 s: half-way up, a quarter faded
    EXPECT_NEAR(y(), 90.0f, 0.05f);
    EXPECT_NEAR(static_cast<float>(node->getColor().alpha()), 191.0f, 1.0f);

    frames(7); // just past 0.5 s: the rise is over and stays over while the fade goes on
    EXPECT_EQ(y(), 80.0f);
    EXPECT_TRUE(manager->hasAction(node.get()));
    frames(12); // past 0.7 s
    EXPECT_EQ(glm::vec2(node->getPosition()), glm::vec2(50.0f, 80.0f));
    EXPECT_EQ(node->getColor().value, 0x00FFFFFFu);
    EXPECT_FALSE(manager->hasAction(node.get()));
}

TEST_F(ActionFileRunTest, PulseScalesUpThenBackWhileTurningRed) {
    run("pulse.xml");
    frames(15); // 0.25 s
    EXPECT_NEAR(node->getScale().x, 1.5f, 1e-3f);
    EXPECT_NEAR(node->getScale().y, 1.5f, 1e-3f);
    frames(30); // 0.75 s: the way back is half done, from where the growth was last stepped
    EXPECT_NEAR(node->getScale().x, 1.5f, 0.01f);
    EXPECT_NEAR(static_cast<float>(node->getColor().green()), 127.0f, 2.0f);
    frames(16);
    EXPECT_EQ(glm::vec2(node->getScale()), glm::vec2(1.0f, 1.0f));
    EXPECT_EQ(node->getColor().value, 0xFFFF0000u);
    EXPECT_FALSE(manager->hasAction(node.get()));
}

TEST_F(ActionFileRunTest, SubStepsLetBothQuickMovesOfOneFrameRun) {
    run("two_quick_moves.xml");
    manager->update(0.02f);
    // Sub-steps end at 1/120 and 2/120 s: the first move gets to 83.3 and the second goes on from
    // there. One step of a whole frame would have jumped to the end of the second move alone.
    EXPECT_NEAR(x(), 183.333f, 0.01f);

    auto other = std::make_shared<Node>();
    std::unique_ptr<Action> whole = load("two_quick_moves.xml");
    whole->start(other);
    whole->step(0.02f);
    EXPECT_EQ(other->getPosition().x, 100.0f);
}

TEST_F(ActionFileRunTest, SequenceOfWaitAndMoveMovesOnlyAfterTheWait) {
    run("wait_then_move.xml");
    frames(29);
    EXPECT_EQ(x(), 0.0f);
    frames(2);
    EXPECT_GT(x(), 0.0f);
    frames(30);
    EXPECT_EQ(x(), 10.0f);
    EXPECT_FALSE(manager->hasAction(node.get()));
}

TEST_F(ActionFileRunTest, RepeatWithTwoChildrenRepeatsOnlyTheLast) {
    run("repeat_two_children.xml");
    frames(15); // 0.25 s: two and a half cycles of the 10-unit move
    EXPECT_NEAR(x(), 25.0f, 0.01f);
    EXPECT_TRUE(manager->hasAction(node.get())) << "a repeat runs until its node's actions go";
}

TEST_F(ActionFileRunTest, ChildOfAMoveIsIgnored) {
    run("move_with_child.xml");
    frames(15);
    EXPECT_NEAR(x(), 5.0f, 1e-4f);
    frames(16);
    EXPECT_EQ(x(), 10.0f);
    EXPECT_FALSE(manager->hasAction(node.get()));
}

} // namespace
