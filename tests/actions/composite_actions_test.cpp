/*
 * Checks how composite actions pass time on to the actions inside them, and how function actions
 * and durations behave at the edges. Probes record resets, steps and progress, so a test can tell
 * whether an inner action was started, stepped by time or driven by progress. Some tests call
 * start and step on a composite directly, while others run it on the node and advance the shared
 * ActionManager. Two parameterised suites cover composites without content and the reading of the
 * duration attribute.
 */
#include "ActionProbe.h"

#include "actions/ActionManager.h"
#include "actions/EasingAction.h"
#include "actions/FunctionAction.h"
#include "actions/IntervalFunctionAction.h"
#include "actions/RepeatAction.h"
#include "actions/Sequence.h"
#include "actions/Spawn.h"
#include "actions/WaitAction.h"
#include "scene/Node.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using tarn::ActionManager;
using tarn::EasingAction;
using tarn::FunctionAction;
using tarn::IntervalAction;
using tarn::IntervalFunctionAction;
using tarn::Node;
using tarn::RepeatAction;
using tarn::Sequence;
using tarn::Spawn;
using tarn::WaitAction;

// A node, and whatever runs on it removed again afterwards (the manager lives for the whole process).
class CompositeTest : public testing::Test {
protected:
    void TearDown() override { ActionManager::instance()->removeTarget(node.get()); }

    // Counts the lines a call logs.
    template <typename F> static std::string logged(F&& call) {
        // Returns the captured text itself, so callers compare it with complete lines including
        // the newline. Only one stdout capture can be active at a time, so the call must not start
        // its own.
        testing::internal::CaptureStdout();
        call();
        return testing::internal::GetCapturedStdout();
    }

    ActionManager* manager = ActionManager::instance();
    std::shared_ptr<Node> node = std::make_shared<Node>();
};

TEST_F(CompositeTest, SequenceRunsEntriesOneAfterAnotherAndLeavesEachAtItsLastStep) {
    // The probes are handed to the sequence and not deleted here; the raw pointers serve only to
    // look at them while the sequence exists.
    auto* first = new ActionProbe(0.1f);
    auto* second = new ActionProbe(0.1f);
    Sequence sequence{first, second};
    EXPECT_FLOAT_EQ(sequence.getDuration(), 0.2f);
    sequence.start(node);
    EXPECT_FALSE(first->isStarted()) << "started by the reset, then marked to start afresh";
    EXPECT_FALSE(second->isStarted());

    for (int i = 0; i < 3; ++i) {
        sequence.step(0.03f);
    }
    // Three steps of 0.03 s make 0.09 s, which is 0.9 of the first entry's 0.1 s. The second entry
    // must not have been touched yet.
    EXPECT_FLOAT_EQ(first->lastProgress(), 0.9f);
    EXPECT_EQ(second->resets, 0);

    sequence.step(0.03f); // 0.12 s: the second entry takes over; the first is never brought to 1
    EXPECT_FLOAT_EQ(first->lastProgress(), 0.9f);
    EXPECT_EQ(second->resets, 1);
    // The time past the boundary is not lost: 0.12 - 0.1 leaves 0.02 s for the second entry.
    EXPECT_NEAR(second->getElapsed(), 0.02f, 1e-6f);

    for (int i = 0; i < 2; ++i) {
        sequence.step(0.03f);
    }
    // Elapsed time is 0.18 s here, still short of the 0.2 s total.
    EXPECT_FALSE(sequence.isDone());
    sequence.step(0.03f); // 0.21 s: the last entry is brought exactly to its end
    EXPECT_EQ(second->lastProgress(), 1.0f);
    EXPECT_TRUE(sequence.isDone());
}

TEST_F(CompositeTest, SequenceStartsEntriesItJumpsOverWithoutSteppingThem) {
    auto* first = new ActionProbe(0.1f);
    auto* skipped = new ActionProbe(0.05f);
    auto* last = new ActionProbe(0.1f);
    // The entries begin at 0, 0.1 and 0.15 s. The second step moves the time from 0.05 to 0.20 s,
    // past the whole middle entry and 0.05 s into the last one.
    Sequence sequence{first, skipped, last};
    sequence.start(node);
    sequence.step(0.05f);
    sequence.step(0.15f); // from the first entry straight into the third
    EXPECT_TRUE(skipped->isStarted());
    // The single 0 comes from being started. Entries that act when started therefore still take
    // effect when a long step jumps over them.
    EXPECT_EQ(skipped->progresses, (std::vector<float>{0.0f}));
    EXPECT_TRUE(skipped->steps.empty());
    EXPECT_NEAR(last->getElapsed(), 0.05f, 1e-6f);
}

TEST_F(CompositeTest, SequenceFunctionRunsWhenReachedAndBeforeTheSequenceEnds) {
    std::vector<std::string> calls;
    // Both callbacks write to the same list, so the comparison below checks their order as well as
    // their number.
    node->setFinishCallback([&] { calls.push_back("finished"); });
    auto* wait = new WaitAction(0.2f);
    auto* function = new FunctionAction([&](Node* target) {
        EXPECT_EQ(target, node.get());
        calls.push_back("function");
    });
    node->runAction(new Sequence{wait, function});
    // Ten updates of 0.02 s add up to 0.2 s on paper, but the rounded sum stays just under it, so
    // an eleventh is needed to reach the function.
    for (int frame = 0; frame < 10; ++frame) {
        manager->update(0.02f);
    }
    EXPECT_TRUE(calls.empty()) << "single-precision time is still just below 0.2";
    manager->update(0.02f);
    EXPECT_EQ(calls, (std::vector<std::string>{"function", "finished"})) << "in the same pass";
    EXPECT_FALSE(manager->hasAction(node.get()));
}

TEST_F(CompositeTest, SequenceWhoseTimeJumpsPastATrailingFunctionStillRunsIt) {
    int runs = 0;
    // The function has no duration and sits at 0.1 s, exactly where the sequence ends. A step of 5
    // s overshoots that point and must still run it, once.
    Sequence sequence{new WaitAction(0.1f), new FunctionAction([&](Node*) { ++runs; })};
    sequence.start(node);
    sequence.step(5.0f);
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(sequence.isDone());
}

TEST_F(CompositeTest, FunctionsRunOnceACycleAlsoAtTheStartOfASequence) {
    int runs = 0;
    auto* sequence = new Sequence{new FunctionAction([&](Node*) { ++runs; }), new WaitAction(0.1f)};
    sequence->start(node);
    EXPECT_EQ(runs, 1) << "the sequence reaches its first entry when started";
    sequence->step(0.05f);
    sequence->step(0.05f);
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(sequence->isDone());

    // The same sequence, already finished, is restarted by the repeat. The counter keeps the 1
    // from the run above, hence the sum in the expectation below.
    RepeatAction repeat(sequence);
    repeat.start(node);
    for (int i = 0; i < 7; ++i) {
        repeat.step(0.05f);
    }
    EXPECT_EQ(runs, 1 + 4) << "0.35 s: once for each cycle begun at 0, 0.1, 0.2 and 0.3 s";
}

TEST_F(CompositeTest, SequenceWithNothingToRunLogsAndWaitsForItsTime) {
    Sequence empty;
    // Starting already makes one pass over the entries, so it logs a line of its own before any
    // step does.
    EXPECT_EQ(logged([&] { empty.start(node); }), "Sequence: no inner!\n");
    EXPECT_EQ(logged([&] { empty.step(0.01f); }), "Sequence: no inner!\n");
    EXPECT_TRUE(empty.isDone());
}

TEST_F(CompositeTest, SpawnRunsTogetherForTheLongestAndStartsInnerActionsAtItsFirstUpdate) {
    // Durations and steps are sums of powers of two, which floats hold exactly, so the progress
    // values can be compared with EXPECT_EQ.
    auto* shorter = new ActionProbe(0.5f);
    auto* longer = new ActionProbe(1.0f);
    Spawn spawn{shorter, longer};
    spawn.start(node);
    EXPECT_EQ(spawn.getDuration(), 1.0f);
    EXPECT_FALSE(shorter->isStarted());

    spawn.step(0.25f);
    // The same 0.25 s is half of the shorter action and a quarter of the longer one, since each
    // progress is measured against the action's own duration.
    EXPECT_EQ(shorter->lastProgress(), 0.5f);
    EXPECT_EQ(longer->lastProgress(), 0.25f);
    spawn.step(0.5f);
    EXPECT_EQ(shorter->lastProgress(), 1.0f) << "ended at half time";
    EXPECT_EQ(longer->lastProgress(), 0.75f);
    EXPECT_FALSE(spawn.isDone());
    spawn.step(0.25f);
    EXPECT_EQ(shorter->lastProgress(), 1.0f) << "and stays there";
    EXPECT_EQ(longer->lastProgress(), 1.0f);
    EXPECT_TRUE(spawn.isDone());
    EXPECT_TRUE(shorter->steps.empty()) << "inner actions are driven by their progress only";
}

TEST_F(CompositeTest, RepeatCarriesTheRestOfAStepIntoTheNextCycleAndNeverEnds) {
    auto* inner = new ActionProbe(0.1f);
    RepeatAction repeat(inner);
    repeat.start(node);
    // Starting the repeat starts the first cycle at once, so the count is 1 before any step.
    EXPECT_EQ(inner->resets, 1);
    for (int i = 0; i < 3; ++i) {
        repeat.step(0.03f);
    }
    EXPECT_EQ(inner->resets, 1);
    repeat.step(0.03f);
    EXPECT_EQ(inner->resets, 2) << "the first cycle ends at the fourth step";
    // Four steps make 0.12 s; the 0.02 s beyond the first cycle of 0.1 s goes into the second.
    EXPECT_NEAR(inner->getElapsed(), 0.02f, 1e-6f);
    EXPECT_FALSE(repeat.isDone());
}

TEST_F(CompositeTest, RepeatWithADurationInsideASequenceIsSteppedByTheTimeThatPassed) {
    auto* inner = new ActionProbe(1.0f);
    auto* repeat = new RepeatAction(inner);
    // A duration read from a file, as "d" on a "repeat" element.
    repeat->loadAttributes({{"d", tarn::Value("0.3")}});
    Sequence sequence{repeat, new WaitAction(0.1f)};
    sequence.start(node);
    // Four steps reach 0.2 s, still inside the repeat's 0.3 s. Passing the sequence's local time
    // instead of the step would have advanced the inner action by 0.05 + 0.1 + 0.15 + 0.2 = 0.5 s.
    for (int i = 0; i < 4; ++i) {
        sequence.step(0.05f);
    }
    EXPECT_NEAR(inner->getElapsed(), 0.2f, 1e-5f);
}

TEST_F(CompositeTest, EasingDrivesItsInnerActionThroughTheCurveOnItsOwnTime) {
    auto* inner = new ActionProbe(2.0f);
    EasingAction easing(inner, [](float p) { return p * p; });
    EXPECT_EQ(easing.getDuration(), 2.0f) << "takes the inner action's duration";
    easing.start(node);
    EXPECT_TRUE(inner->isStarted());
    // Half of the 2 s gives a progress of 0.5, which the curve turns into 0.25.
    easing.step(1.0f);
    EXPECT_EQ(inner->lastProgress(), 0.25f);
    easing.step(1.0f);
    EXPECT_EQ(inner->lastProgress(), 1.0f);
    EXPECT_TRUE(easing.isDone());
    EXPECT_EQ(inner->getElapsed(), 0.0f) << "the inner action's own time is not used";
}

// Composites that have nothing to drive end in their first pass instead of running for ever.
struct EmptyComposite {
    const char* name;
    // A plain function pointer, so only lambdas without captures fit. It creates a new action on
    // each call because the caller gives the result away to the node.
    IntervalAction* (*make)();
};

class EmptyCompositeTest : public CompositeTest, public testing::WithParamInterface<EmptyComposite> {};

TEST_P(EmptyCompositeTest, FinishesInTheFirstPass) {
    int finished = 0;
    node->setFinishCallback([&] { ++finished; });
    // The log is dropped on purpose: an empty sequence writes to it, and only the ending matters
    // here.
    logged([&] {
        node->runAction(GetParam().make());
        // An update of 0 s must still make a pass, otherwise nothing would end here.
        manager->update(0.0f);
    });
    EXPECT_EQ(finished, 1);
    EXPECT_FALSE(manager->hasAction(node.get()));
}

// The lambdas spell out their return type because a lambda returning RepeatAction* would not
// convert to the function pointer in the table.
INSTANTIATE_TEST_SUITE_P(
    Composites, EmptyCompositeTest,
    testing::Values(EmptyComposite{"Repeat", []() -> IntervalAction* { return new RepeatAction(); }},
                    EmptyComposite{"Easing", []() -> IntervalAction* { return new EasingAction(); }},
                    EmptyComposite{"EasingWithDuration",
                                   []() -> IntervalAction* {
                                       // With a duration of 1 s, an update of 0 s would not use up
                                       // the time, so this case ends only because there is no
                                       // inner action.
                                       auto* easing = new EasingAction();
                                       easing->loadAttributes({{"d", tarn::Value("1")}});
                                       return easing;
                                   }},
                    EmptyComposite{"Sequence", []() -> IntervalAction* { return new Sequence(); }},
                    EmptyComposite{"Spawn", []() -> IntervalAction* { return new Spawn(); }}),
    [](const testing::TestParamInfo<EmptyComposite>& info) { return info.param.name; });

TEST_F(CompositeTest, IntervalFunctionGetsTheProgressFromZero) {
    std::vector<float> progresses;
    IntervalFunctionAction action(0.5f, [&](Node* target, float p) {
        EXPECT_EQ(target, node.get());
        progresses.push_back(p);
    });
    action.start(node);
    action.step(0.25f);
    action.step(0.5f);
    // The 0 is reported by start, 0.25 of 0.5 s gives 0.5, and the overshoot to 0.75 s is capped
    // at 1.
    EXPECT_EQ(progresses, (std::vector<float>{0.0f, 0.5f, 1.0f}));
}

TEST_F(CompositeTest, FunctionWithoutACallableIsHarmless) {
    // Calling an empty std::function throws std::bad_function_call, so the action has to check it
    // before the call.
    FunctionAction action{std::function<void(Node*)>()};
    action.start(node);
    action.step(0.0f);
    EXPECT_TRUE(action.isDone());
}

// The duration in seconds: negative counts as 0 and text that is no number leaves the default.
struct DurationCase {
    const char* name;
    const char* text;
    float expected;
    // Whether a message is expected: a negative number is accepted silently, while unreadable text
    // is reported.
    bool logs;
};

class DurationTest : public testing::TestWithParam<DurationCase> {};

TEST_P(DurationTest, ReadsTheDurationAttribute) {
    WaitAction wait;
    testing::internal::CaptureStdout();
    wait.loadAttributes({{"d", tarn::Value(GetParam().text)}});
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(wait.getDuration(), GetParam().expected);
    EXPECT_EQ(!out.empty(), GetParam().logs) << out;
}

// The zeros have two sources: "-1.5" is raised to 0, while the rows that log keep the default of
// 0. "1e99" is a well-formed number but far beyond the range of a float.
INSTANTIATE_TEST_SUITE_P(Texts, DurationTest,
                         testing::Values(DurationCase{"Decimal", "0.25", 0.25f, false},
                                         DurationCase{"Negative", "-1.5", 0.0f, false},
                                         DurationCase{"NotANumber", "soon", 0.0f, true},
                                         DurationCase{"Empty", "", 0.0f, true},
                                         DurationCase{"OutOfRange", "1e99", 0.0f, true}),
                         [](const testing::TestParamInfo<DurationCase>& info) { return info.param.name; });

TEST_F(CompositeTest, NegativeDurationsCountAsZeroInCodeAndInASequence) {
    auto* negative = new WaitAction(-1.0f);
    EXPECT_EQ(negative->getDuration(), 0.0f);
    auto* after = new ActionProbe(0.1f);
    Sequence sequence{negative, after};
    // Were the -1 s kept, the total would come out as -0.9 s.
    EXPECT_FLOAT_EQ(sequence.getDuration(), 0.1f) << "the next entry does not start before 0";
    sequence.start(node);
    sequence.step(0.05f); // the entry without duration takes this update
    EXPECT_TRUE(negative->isDone());
    // This is the first update the second entry receives, yet its elapsed time is 0.05 + 0.03 =
    // 0.08 s, because it begins at 0 and the earlier update counts too.
    sequence.step(0.03f);
    EXPECT_NEAR(after->getElapsed(), 0.08f, 1e-6f) << "local time counted from 0";
}

} // namespace
