/*
 * Checks how the shared action manager steps running actions: how a frame is split into passes,
 * when additions and removals take effect, when finish callbacks run, and who keeps what alive. A
 * test starts probes on nodes through runAction, calls update, and compares the log written by the
 * probes and callbacks with the expected sequence, so that order is tested as well as count. Each
 * sub-step of an update is one pass over the running actions, and update(0.0f) makes a single
 * pass, which isolates what happens within it. The manager owns the probes and outlives each test,
 * so the actions must be off their nodes before a test's log goes.
 */
#include "actions/Action.h"
#include "actions/ActionManager.h"
#include "actions/IntervalAction.h"
#include "scene/Node.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using tarn::ActionManager;
using tarn::IntervalAction;
using tarn::Node;

constexpr float subStep = ActionManager::subStep;

// An interval action that writes each step and each applied progress into a shared log and runs an
// optional hook at its steps.
class Probe : public IntervalAction {
public:
    Probe(std::string name, float duration, std::vector<std::string>* log)
        : IntervalAction(duration), name(std::move(name)), log(log) {}
    // Shows in the log the moment the action is let go. The log vector must therefore outlive the
    // probe, whoever deletes it.
    ~Probe() override { log->push_back(name + " destroyed"); }

    void step(float dt) override {
        steps.push_back(dt);
        log->push_back(name);
        // The base step comes before the hook, so that the hook sees this step's progress already
        // applied.
        IntervalAction::step(dt);
        // A copy, as a hook may clear itself.
        if (std::function<void()> running = hook) {
            running();
        }
    }
    void update(float progress) override { progresses.push_back(progress); }

    std::string name;
    std::vector<std::string>* log;
    std::vector<float> steps;
    std::vector<float> progresses;
    std::function<void()> hook;
};

class ActionManagerTest : public testing::Test {
protected:
    ActionManager* manager = ActionManager::instance();
    // One log for the probes of both nodes, so that a single sequence shows the order across
    // nodes.
    std::vector<std::string> calls;
    std::shared_ptr<Node> node = std::make_shared<Node>();
    std::shared_ptr<Node> other = std::make_shared<Node>();

    // Started on the node and handed to the manager; the manager owns it, the pointer only watches.
    Probe* run(const std::shared_ptr<Node>& target, const std::string& name, float duration) {
        // The returned pointer dangles once the action finishes or is removed, so a test reads
        // such a probe before that update or copies what it needs from within a hook.
        auto* probe = new Probe(name, duration, &calls);
        target->runAction(probe);
        return probe;
    }

    // Long probes are still running when a test ends. Left with the manager, they would be stepped
    // by the next test and write into a log that no longer exists.
    void TearDown() override {
        manager->removeTarget(node.get());
        manager->removeTarget(other.get());
    }
};

// The float nearest to 1/120 lies slightly above it, so the constant is one representable value
// lower. The comparisons are made in double, where the difference of each float from 1/120 shows.
TEST(ActionManagerSubStep, IsTheSinglePrecisionNumberJustBelowOneHundredTwentieth) {
    const float nearest = static_cast<float>(1.0 / 120.0);
    EXPECT_EQ(subStep, std::nextafter(nearest, 0.0f));
    EXPECT_LT(static_cast<double>(subStep), 1.0 / 120.0);
    EXPECT_GT(static_cast<double>(nearest), 1.0 / 120.0);
}

// One frame length in seconds and the exact steps it must give. The expected rests are subtracted
// in single precision, one sub-step at a time, because the vectors are compared without tolerance.
struct FrameCase {
    const char* name;
    float dt;
    std::vector<float> steps;
};

// WithParamInterface adds only the parameter; TestWithParam would bring in testing::Test a second
// time beside the fixture's.
class ActionManagerFrameTest : public ActionManagerTest, public testing::WithParamInterface<FrameCase> {};

// Two nodes are used to show that every action gets the same split, not a share of it.
TEST_P(ActionManagerFrameTest, SplitsAFrameIntoSubStepsAndOneLastStepWithTheRest) {
    Probe* first = run(node, "first", 100.0f);
    Probe* second = run(other, "second", 100.0f);
    manager->update(GetParam().dt);
    EXPECT_EQ(first->steps, GetParam().steps);
    EXPECT_EQ(second->steps, GetParam().steps);
}

INSTANTIATE_TEST_SUITE_P(
    Frames, ActionManagerFrameTest,
    testing::Values(FrameCase{"Zero", 0.0f, {0.0f}}, FrameCase{"ExactlyOneSubStep", subStep, {subStep}},
                    FrameCase{"FiftyPerSecond", 0.02f, {subStep, subStep, 0.02f - subStep - subStep}},
                    FrameCase{"JustUnderTwoSubSteps", 0.0166f, {subStep, 0.0166f - subStep}},
                    FrameCase{
                        "JustOverTwoSubSteps", 0.0167f, {subStep, subStep, 0.0167f - subStep - subStep}}),
    [](const testing::TestParamInfo<FrameCase>& info) { return info.param.name; });

TEST_F(ActionManagerTest, AWaitOfTwoTenthsIsDoneInItsThirtyFirstStep) {
    int finished = 0;
    node->setFinishCallback([&] { ++finished; });
    Probe* wait = run(node, "wait", 0.2f);
    // Each 0.02 s frame makes three steps (two sub-steps and the rest), so ten frames make 30
    // steps that nominally add up to 0.2 s.
    for (int frame = 0; frame < 10; ++frame) {
        manager->update(0.02f);
    }
    ASSERT_EQ(wait->steps.size(), 30u);
    EXPECT_LT(wait->getElapsed(), 0.2f) << "single-precision sums stay just below 0.2";
    EXPECT_EQ(finished, 0);
    EXPECT_TRUE(manager->hasAction(node.get()));

    // The first sub-step of this frame is the 31st step and ends the wait; the frame's other two
    // passes no longer find it. The probe is deleted here, so only the log and the counter are
    // read afterwards.
    manager->update(0.02f);
    EXPECT_EQ(finished, 1);
    EXPECT_FALSE(manager->hasAction(node.get()));
    EXPECT_EQ(calls.size(), 32u) << "31 steps, then destroyed at once";
    EXPECT_EQ(calls.back(), "wait destroyed");
}

TEST_F(ActionManagerTest, StartAppliesProgressZeroAndADurationOfZeroEndsAfterOnePass) {
    Probe* instant = run(node, "instant", 0.0f);
    EXPECT_EQ(instant->progresses, (std::vector<float>{0.0f})) << "applied before the manager steps it";
    std::vector<float> progresses;
    // The probe is destroyed within the pass, so its progresses are copied out while its only step
    // is still running.
    instant->hook = [&] { progresses = instant->progresses; };
    manager->update(0.0f);
    EXPECT_EQ(progresses, (std::vector<float>{0.0f, 1.0f}));
    EXPECT_EQ(calls, (std::vector<std::string>{"instant", "instant destroyed"}));
}

TEST_F(ActionManagerTest, IntervalProgressIsCappedAtOneAndFinishJumpsToTheEnd) {
    IntervalAction* plain = new Probe("plain", 0.5f, &calls);
    node->runAction(plain);
    auto* probe = static_cast<Probe*>(plain);
    // Stepped directly, without the manager: 0.25 of 0.5 s gives progress 0.5, then 0.75 of 0.5 s
    // would give 1.5 and is capped at 1. The leading 0 comes from the start. The last step is
    // reported as the full 0.5 s, not the part that was used.
    probe->step(0.25f);
    probe->step(0.5f);
    EXPECT_EQ(probe->progresses, (std::vector<float>{0.0f, 0.5f, 1.0f}));
    EXPECT_EQ(probe->getLastStep(), 0.5f);
    probe->reset();
    EXPECT_EQ(probe->getElapsed(), 0.0f);
    EXPECT_EQ(probe->getLastStep(), 0.0f);
    EXPECT_FALSE(probe->isDone());
    probe->finish();
    EXPECT_TRUE(probe->isDone());
}

TEST_F(ActionManagerTest, AnActionAddedDuringAPassIsSteppedFromTheNextPassBehindTheOthers) {
    Probe* adder = run(node, "adder", 100.0f);
    run(other, "existing", 100.0f);
    Probe* added = nullptr;
    // The hook clears itself, or each later sub-step would add another action. The addition comes
    // in the first of three passes, which leaves two steps for the new action.
    adder->hook = [&] {
        adder->hook = nullptr;
        added = run(node, "added", 100.0f);
    };
    manager->update(0.02f);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->steps.size(), 2u) << "the two later sub-steps of the same frame";
    EXPECT_EQ(calls, (std::vector<std::string>{"adder", "existing", "adder", "existing", "added", "adder",
                                               "existing", "added"}));
}

TEST_F(ActionManagerTest, HasActionDoesNotSeeQueuedActions) {
    std::shared_ptr<Node> third = std::make_shared<Node>();
    Probe* adder = run(node, "adder", 100.0f);
    // Starts as true, so that the test also fails if the hook never runs.
    bool seenDuringPass = true;
    adder->hook = [&] {
        adder->hook = nullptr;
        run(third, "queued", 100.0f);
        seenDuringPass = manager->hasAction(third.get());
    };
    manager->update(0.0f);
    EXPECT_FALSE(seenDuringPass);
    EXPECT_TRUE(manager->hasAction(third.get()));
    // TearDown knows only the fixture's two nodes, so this one is cleared here.
    manager->removeTarget(third.get());
}

TEST_F(ActionManagerTest, RemovalDuringAPassTakesEffectAfterItAndKeepsOtherActions) {
    Probe* remover = run(node, "remover", 100.0f);
    run(other, "other", 100.0f);
    run(node, "later", 100.0f);
    // The removal is only queued: "later", on the same node, still gets its step in this pass, and
    // both actions are destroyed after "other" has been stepped.
    remover->hook = [&] { manager->removeTarget(node.get()); };
    manager->update(0.0f);
    EXPECT_EQ(calls, (std::vector<std::string>{"remover", "other", "later", "remover destroyed",
                                               "later destroyed"}));
    EXPECT_FALSE(manager->hasAction(node.get()));
    EXPECT_TRUE(manager->hasAction(other.get()));
}

// The remover finishes and is destroyed on its own turn, before its queued removal is applied. The
// removal then has only "later" to destroy, which has still been stepped once.
TEST_F(ActionManagerTest, ARemovalRequestedByAnActionThatFinishesInThatPass) {
    Probe* remover = run(node, "remover", 0.0f);
    run(node, "later", 100.0f);
    remover->hook = [&] { manager->removeTarget(node.get()); };
    manager->update(0.0f);
    EXPECT_EQ(calls, (std::vector<std::string>{"remover", "remover destroyed", "later", "later destroyed"}));
}

// An addition and a removal for the same node, requested in one pass, in either order.
struct QueuedChange {
    const char* name;
    bool addFirst;
    bool addedSurvives;
};

class ActionManagerQueueTest : public ActionManagerTest, public testing::WithParamInterface<QueuedChange> {};

TEST_P(ActionManagerQueueTest, AppliesQueuedChangesInRequestOrder) {
    // The requester runs on the other node, so the removal it asks for cannot take the requester
    // itself.
    Probe* requester = run(other, "requester", 100.0f);
    requester->hook = [&] {
        requester->hook = nullptr;
        if (GetParam().addFirst) {
            run(node, "added", 100.0f);
            manager->removeTarget(node.get());
        } else {
            manager->removeTarget(node.get());
            run(node, "added", 100.0f);
        }
    };
    manager->update(0.0f);
    EXPECT_EQ(manager->hasAction(node.get()), GetParam().addedSurvives);
}

INSTANTIATE_TEST_SUITE_P(Orders, ActionManagerQueueTest,
                         testing::Values(QueuedChange{"AddThenRemove", true, false},
                                         QueuedChange{"RemoveThenAdd", false, true}),
                         [](const testing::TestParamInfo<QueuedChange>& info) { return info.param.name; });

// Per finished action the order is step, callback, destruction, and only then the next action's
// step. The callback belongs to the node, so it runs twice for "a" and "c", and not for "d", which
// goes on.
TEST_F(ActionManagerTest, FinishCallbackRunsOncePerFinishedActionInListOrder) {
    node->setFinishCallback([&] { calls.push_back("node finished"); });
    other->setFinishCallback([&] { calls.push_back("other finished"); });
    run(node, "a", 0.0f);
    run(other, "b", 0.0f);
    run(node, "c", 0.0f);
    run(node, "d", 100.0f);
    manager->update(0.0f);
    EXPECT_EQ(calls, (std::vector<std::string>{"a", "node finished", "a destroyed", "b", "other finished",
                                               "b destroyed", "c", "node finished", "c destroyed", "d"}));
}

TEST_F(ActionManagerTest, ManyFinishingInOnePassLeaveTheRestInTheirOrder) {
    // Short and long actions interleaved on two nodes: every short one ends in the first pass. The
    // finish callbacks see the finishing action still counted, the ones already gone no longer.
    std::vector<bool> nodeSeen;
    std::vector<bool> otherSeen;
    node->setFinishCallback([&] { nodeSeen.push_back(manager->hasAction(node.get())); });
    other->setFinishCallback([&] { otherSeen.push_back(manager->hasAction(other.get())); });
    std::vector<std::string> longOnes;
    // The short ones land on node for 0 to 2 and on other for 3 to 5; the long ones land on other
    // except long4, which is on node. With short6, four actions finish on node and three on other.
    for (int i = 0; i < 6; ++i) {
        const std::shared_ptr<Node>& target = i < 3 ? node : other;
        run(target, "short" + std::to_string(i), 0.0f);
        longOnes.push_back("long" + std::to_string(i));
        run(i == 4 ? node : other, longOnes.back(), 100.0f);
    }
    run(node, "short6", 0.0f);
    // Both other nodes keep a long action, so hasAction is true for them in any case. Only this
    // node, with a single action, shows that the finishing one is still counted during its
    // callback.
    auto lone = std::make_shared<Node>();
    std::vector<bool> loneSeen;
    lone->setFinishCallback([&] { loneSeen.push_back(manager->hasAction(lone.get())); });
    run(lone, "lone", 0.0f);
    manager->update(0.0f);
    EXPECT_EQ(nodeSeen, (std::vector<bool>{true, true, true, true}));
    EXPECT_EQ(otherSeen, (std::vector<bool>{true, true, true}));
    EXPECT_EQ(loneSeen, (std::vector<bool>{true}));
    EXPECT_FALSE(manager->hasAction(lone.get()));

    calls.clear();
    manager->update(0.0f);
    EXPECT_EQ(calls, longOnes);
    EXPECT_TRUE(manager->hasAction(node.get()));
    manager->removeTarget(other.get());
    EXPECT_FALSE(manager->hasAction(other.get()));
    calls.clear();
    manager->update(0.0f);
    EXPECT_EQ(calls, (std::vector<std::string>{"long4"}));
    manager->removeTarget(node.get());
    EXPECT_FALSE(manager->hasAction(node.get()));
}

TEST_F(ActionManagerTest, FinishCallbackMayReplaceItselfAndRunNewActions) {
    // The replaced callback's captures would be freed under it if it ran from the node's own copy.
    std::string label(100, 'f');
    // The label is captured by value and is too long for a string's usual inline storage, so
    // reading it after the callback has cleared itself depends on a live copy of the callback.
    node->setFinishCallback([&, label] {
        node->setFinishCallback(nullptr);
        calls.push_back(label.substr(0, 1));
        run(node, "follow-up", 100.0f);
    });
    run(node, "first", 0.0f);
    // The first of three passes finishes "first" and queues "follow-up", which is then stepped in
    // the remaining two.
    manager->update(0.02f);
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "f", "first destroyed", "follow-up", "follow-up"}));
}

TEST_F(ActionManagerTest, RemoveTargetOutsideAPassDestroysAtOnceWithoutFinishCallback) {
    node->setFinishCallback([&] { calls.push_back("finish callback"); });
    run(node, "a", 100.0f);
    run(other, "b", 100.0f);
    run(node, "c", 100.0f);
    run(other, "d", 100.0f);
    manager->removeTarget(node.get());
    EXPECT_EQ(calls, (std::vector<std::string>{"a destroyed", "c destroyed"}));
    calls.clear();
    // A second removal finds nothing to remove; the cleared log would show any further destruction
    // ahead of "b" and "d".
    manager->removeTarget(node.get());
    manager->update(0.0f);
    EXPECT_EQ(calls, (std::vector<std::string>{"b", "d"}));
}

TEST_F(ActionManagerTest, RunningActionsKeepTheirNodeAliveUntilTheyFinish) {
    std::weak_ptr<Node> watch = node;
    run(node, "short", 0.01f);
    run(node, "shorter", 0.005f);
    // Drops the test's own reference, so only the running actions hold the node. The update of
    // zero ends neither action; in the 0.02 s frame "shorter" ends in the first sub-step and
    // "short" in the second, at about 0.0167 s.
    node.reset();
    manager->update(0.0f);
    EXPECT_FALSE(watch.expired());
    manager->update(0.02f);
    EXPECT_TRUE(watch.expired()) << "released with its last action, inside the pass";
}

TEST(Action, BaseIsDoneOnceStartedAndDisposesOfInnerActions) {
    tarn::Action action;
    EXPECT_FALSE(action.isDone());
    auto node = std::make_shared<Node>();
    action.start(node);
    EXPECT_TRUE(action.isDone());
    EXPECT_EQ(action.getTarget(), node);
    std::vector<std::string> log;
    // The base action takes the inner action over and deletes it at once: the entry is in the log
    // while the outer action is still alive.
    action.addInner(new Probe("inner", 1.0f, &log));
    EXPECT_EQ(log, (std::vector<std::string>{"inner destroyed"}));
}

} // namespace
