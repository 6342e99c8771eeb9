#include "actions/ActionManager.h"
#include "actions/IntervalAction.h"
#include "actions/RepeatAction.h"
#include "core/Scheduler.h"
#include "scene/Effect.h"
#include "scene/Node.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

namespace {

using tarn::Effect;
using tarn::Node;
using tarn::Scheduler;

// A parent on the stage with an effect from a fixture file among its children; a frame is the
// scheduler's pass, the actions' and the parent's draw pass, as in the application's frame.
class EffectTest : public testing::Test {
protected:
    void SetUp() override {
        stage->enterStage();
        effect->loadFromFile("tests/fixtures/scene/effect_two_sparks.xml");
        stage->addChild(effect);
    }

    // The actions of the nodes still on the stage go with it.
    void TearDown() override { stage->exitStage(); }

    void frame(float dt) {
        Scheduler::instance().update(dt);
        tarn::ActionManager::instance()->update(dt);
        stage->render();
    }
    bool onStage() const { return effect->getParent() == stage; }

    std::shared_ptr<Node> stage = std::make_shared<Node>();
    std::shared_ptr<Effect> effect = std::make_shared<Effect>();
};

TEST_F(EffectTest, StaysForFiveSecondsWhateverItsContentDoesThenRemovesItself) {
    ASSERT_EQ(effect->getChildren().size(), 2u);
    auto spark = effect->findChild("spark", false);
    frame(1.0f);
    EXPECT_EQ(spark->getColor().alpha(), 0u) << "its content is over";
    frame(1.5f);
    frame(2.5f);
    EXPECT_EQ(effect->getElapsed(), 5.0f);
    EXPECT_TRUE(onStage()) << "exactly five seconds is not yet over";
    EXPECT_EQ(effect->secondsUntilDue(), 0.0f)
        << "a window at rest still wakes for the frame that removes it";

    std::weak_ptr<Effect> watch = effect;
    effect.reset();
    frame(0.01f);
    EXPECT_TRUE(watch.expired()) << "removed by the draw pass and released";
    EXPECT_TRUE(stage->getChildren().empty());
    frame(0.01f); // the scheduler no longer reaches the freed effect
}

TEST_F(EffectTest, AFinishedEffectLeavesTheStageSoARepeatingChildIsReleasedWithIt) {
    auto core = effect->findChild("core", true);
    core->runAction(new tarn::RepeatAction(new tarn::IntervalAction(1.0f)));
    std::weak_ptr<Node> watchCore = core;
    std::weak_ptr<Effect> watch = effect;
    core.reset();
    effect.reset();
    frame(5.5f);
    EXPECT_TRUE(watch.expired());
    EXPECT_TRUE(watchCore.expired()) << "its action went when the effect left the stage";
}

// A window at rest sleeps until the effect is due; the time slept past its end still brings the frame
// that removes it. Where no draw pass reaches it (under a parent that is not drawn), one frame past
// its end is all it asks for, so the loop does not spin.
TEST_F(EffectTest, TheTimeSleptPastItsEndStillBringsTheFrameThatRemovesIt) {
    frame(0.5f);
    EXPECT_FLOAT_EQ(effect->secondsUntilDue(), 4.5f);
    std::weak_ptr<Effect> watch = effect;
    effect.reset();
    Scheduler::instance().idle(6.0f);
    ASSERT_FALSE(watch.expired());
    EXPECT_EQ(watch.lock()->secondsUntilDue(), 0.0f) << "its end is due now";
    frame(0.01f);
    EXPECT_TRUE(watch.expired()) << "the frame removed it";

    auto undrawn = std::make_shared<Node>();
    undrawn->setVisible(false);
    stage->addChild(undrawn);
    auto hidden = std::make_shared<Effect>();
    hidden->loadFromFile("tests/fixtures/scene/effect_two_sparks.xml");
    undrawn->addChild(hidden);
    Scheduler::instance().idle(6.0f);
    EXPECT_EQ(hidden->secondsUntilDue(), 0.0f);
    frame(0.01f);
    EXPECT_TRUE(std::isinf(hidden->secondsUntilDue())) << "a frame has run past its end";
}

TEST_F(EffectTest, MarksItsWholeSubtreeForRemovalOnceOnStage) {
    EXPECT_TRUE(effect->isAutoRemove());
    auto core = effect->findChild("core", true);
    ASSERT_NE(core, nullptr);
    EXPECT_TRUE(core->isAutoRemove());
    EXPECT_FALSE(stage->isAutoRemove());
}

TEST_F(EffectTest, AHiddenChildWithoutChildrenGoesAtTheNextDrawWhileTheEffectStays) {
    auto spark = effect->findChild("spark", false);
    auto glow = effect->findChild("glow", false);
    spark->setState("gone", 0.0f);
    glow->setVisible(false); // hidden too, but it still has a child
    frame(0.1f);
    EXPECT_EQ(effect->findChild("spark", false), nullptr);
    EXPECT_EQ(spark->getParent(), nullptr);
    EXPECT_EQ(effect->findChild("glow", false), glow);
    EXPECT_TRUE(onStage());
    tarn::ActionManager::instance()->removeTarget(spark.get());
}

TEST_F(EffectTest, AnEmptyHiddenEffectGoesAtTheNextDrawWhateverItsTime) {
    auto empty = std::make_shared<Effect>();
    testing::internal::CaptureStdout();
    empty->loadFromFile("tests/fixtures/scene/no_such_effect.xml");
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Can't open or parse: tests/fixtures/scene/no_such_effect.xml\n");
    stage->addChild(empty);
    frame(0.1f);
    EXPECT_EQ(empty->getParent(), stage) << "visible: it waits for its time";
    empty->setVisible(false);
    frame(0.0f);
    EXPECT_EQ(empty->getParent(), nullptr);
}

TEST_F(EffectTest, CountsItsTimeOnceAfterLeavingAndEnteringTheStageAgain) {
    frame(1.0f);
    stage->exitStage();
    frame(1.0f);
    EXPECT_EQ(effect->getElapsed(), 1.0f) << "its time stands still off the stage";
    stage->enterStage();
    frame(1.0f);
    EXPECT_EQ(effect->getElapsed(), 2.0f);
}

} // namespace
