#include "AnimationFixture.h"
#include "ImageFixture.h"
#include "scene/Animation.h"
#include "scene/NodeFactory.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

using tarn::Animation;
using tarn_test::AnimationFixture;

class AnimationNode : public AnimationFixture {
protected:
    // An animation built by the factory from its element and put on the stage.
    std::shared_ptr<Animation> onStage(const char* text) {
        auto animation =
            std::dynamic_pointer_cast<Animation>(tarn::NodeFactory::instance()->create(element(text)));
        EXPECT_TRUE(animation) << text;
        if (animation) {
            stage->addChild(animation);
        }
        return animation;
    }
};

const char* const kThreeFramesOnce = R"(<animation frame_time="0.1" loop="0">
    <frame filename="strip_0"/><frame filename="strip_1"/><frame filename="strip_2"/></animation>)";
const char* const kThreeFramesLooping = R"(<animation frame_time="0.1" loop="1">
    <frame filename="strip_0"/><frame filename="strip_1"/><frame filename="strip_2"/></animation>)";

struct Timeline {
    const char* name;
    const char* element;
    // One frame of the scheduler each; after it, the frame drawn and how often each callback ran.
    std::vector<float> steps;
    std::vector<int> frames;
    std::vector<int> finishRuns;
    std::vector<int> endRuns;
};

const Timeline kTimelines[] = {
    // Elapsed 0.05, 0.15, 0.25, 0.35, 0.45: the run ends at 0.3 and keeps its last frame. The finish
    // callback runs at every update from the end on, the end callback once.
    {"once",
     kThreeFramesOnce,
     {0.05f, 0.1f, 0.1f, 0.1f, 0.1f},
     {0, 1, 2, 2, 2},
     {0, 0, 0, 1, 2},
     {0, 0, 0, 1, 1}},
    // 0.29 is still inside the last frame; 0.31 is past the end.
    {"endsAtItsTotalTime", kThreeFramesOnce, {0.29f, 0.02f}, {2, 2}, {0, 1}, {0, 1}},
    {"looping",
     kThreeFramesLooping,
     {0.05f, 0.1f, 0.1f, 0.1f, 0.1f},
     {0, 1, 2, 0, 1},
     {0, 0, 0, 0, 0},
     {0, 0, 0, 0, 0}},
    // No frame time given: 60 frames a second, so 1.5 / 60 s is inside the second frame.
    {"sixtyPerSecond",
     R"(<animation><frame filename="strip_0"/><frame filename="strip_1"/></animation>)",
     {1.5f / 60.0f},
     {1},
     {0},
     {0}},
    // Without frames a run has no length: one that plays once ends at its first update.
    {"noFramesOnce", R"(<animation loop="0"/>)", {0.01f, 0.01f}, {}, {1, 2}, {1, 1}},
};

void PrintTo(const Timeline& timeline, std::ostream* out) {
    *out << timeline.name;
}

class AnimationTimeline : public AnimationNode, public testing::WithParamInterface<Timeline> {};

TEST_P(AnimationTimeline, DrawsTheFrameOfItsTimeAndReportsTheEndOfARunThatPlaysOnce) {
    const Timeline& timeline = GetParam();
    auto animation = onStage(timeline.element);
    ASSERT_TRUE(animation);
    int finishRuns = 0;
    int endRuns = 0;
    animation->setFinishCallback([&finishRuns] { ++finishRuns; });
    animation->setEndCallback([&endRuns] { ++endRuns; });
    for (std::size_t i = 0; i < timeline.steps.size(); ++i) {
        SCOPED_TRACE("after update " + std::to_string(i + 1));
        advance(timeline.steps[i]);
        const std::vector<int> expected =
            timeline.frames.empty() ? std::vector<int>{} : std::vector<int>{timeline.frames[i]};
        EXPECT_EQ(drawnFrames(stage), expected);
        EXPECT_EQ(finishRuns, timeline.finishRuns[i]);
        EXPECT_EQ(endRuns, timeline.endRuns[i]);
    }
}

INSTANTIATE_TEST_SUITE_P(Animation, AnimationTimeline, testing::ValuesIn(kTimelines),
                         [](const testing::TestParamInfo<Timeline>& info) { return info.param.name; });

struct LoadedAnimation {
    const char* name;
    const char* element;
    bool loop;
    float frameTime;
    // The frames in playing order, one drawn per frame time from the start.
    std::vector<int> frames;
};

const LoadedAnimation kLoadedAnimations[] = {
    {"defaults", R"(<animation/>)", true, 1.0f / 60.0f, {}},
    {"camelCaseFrameTime", R"(<animation frameTime="0.2" loop="no"/>)", false, 0.2f, {}},
    // "frame_time" sorts after "frameTime", so it wins.
    {"bothFrameTimes", R"(<animation frame_time="0.5" frameTime="0.2" loop="yes"/>)", true, 0.5f, {}},
    // A frame time that is no number leaves the default.
    {"badFrameTime", R"(<animation frame_time="slow" loop="1"/>)", true, 1.0f / 60.0f, {}},
    // Only "frame" elements with a file name add frames; a node element inside adds no child.
    {"onlyNamedFrames",
     R"(<animation frame_time="1"><frame filename="strip_2"/><frame/><container name="c"/>
        <state name="s" x="1"/><frame filename="strip_0"/><frame filename="strip_1"/></animation>)",
     true,
     1.0f,
     {2, 0, 1}},
};

void PrintTo(const LoadedAnimation& loaded, std::ostream* out) {
    *out << loaded.name;
}

class AnimationLoading : public AnimationNode, public testing::WithParamInterface<LoadedAnimation> {};

TEST_P(AnimationLoading, ReadsFrameTimeLoopAndFramesInDocumentOrder) {
    const LoadedAnimation& expected = GetParam();
    auto animation = onStage(expected.element);
    ASSERT_TRUE(animation);
    EXPECT_EQ(animation->isLoop(), expected.loop);
    EXPECT_FLOAT_EQ(animation->getFrameTime(), expected.frameTime);
    EXPECT_TRUE(animation->getChildren().empty());
    EXPECT_EQ(animation->findState("s"), nullptr);
    ASSERT_EQ(animation->getFrames().size(), expected.frames.size());
    for (std::size_t i = 0; i < expected.frames.size(); ++i) {
        SCOPED_TRACE("frame " + std::to_string(i));
        EXPECT_EQ(drawnFrames(stage), std::vector<int>{expected.frames[i]});
        advance(expected.frameTime);
    }
}

INSTANTIATE_TEST_SUITE_P(SceneElement, AnimationLoading, testing::ValuesIn(kLoadedAnimations),
                         [](const testing::TestParamInfo<LoadedAnimation>& info) { return info.param.name; });

TEST_F(AnimationNode, EveryStageEntryPlaysFromTheFirstFrameAndOnlyOnStageTimeCounts) {
    auto animation = onStage(kThreeFramesLooping);
    ASSERT_TRUE(animation);
    advance(0.15f);
    EXPECT_EQ(drawnFrames(stage), std::vector<int>{1});

    stage->exitStage();
    advance(0.1f);
    EXPECT_EQ(drawnFrames(stage), std::vector<int>{1});

    stage->enterStage();
    EXPECT_EQ(drawnFrames(stage), std::vector<int>{0});
    // Advanced once per frame: leaving and entering again did not schedule it twice.
    advance(0.1f);
    EXPECT_EQ(drawnFrames(stage), std::vector<int>{1});
}

// A window at rest sleeps until an animation shows another frame: never for a loop of one frame (a
// piece at rest), at the next frame's end for a longer loop, at the end of a run that plays once and
// then not again; the time slept counts as its time.
TEST_F(AnimationNode, IsDueOnlyWhenItShowsAnotherFrameOrEndsItsRun) {
    const auto inf = std::numeric_limits<float>::infinity();
    auto still = onStage(R"(<animation frame_time="0.1" loop="1"><frame filename="strip_0"/></animation>)");
    auto looping = onStage(kThreeFramesLooping);
    auto once = onStage(kThreeFramesOnce);
    ASSERT_TRUE(still && looping && once);
    EXPECT_EQ(still->secondsUntilDue(), inf);
    EXPECT_FLOAT_EQ(looping->secondsUntilDue(), 0.1f);
    EXPECT_FLOAT_EQ(once->secondsUntilDue(), 0.3f);

    tarn::Scheduler::instance().idle(0.25f);
    EXPECT_FLOAT_EQ(looping->secondsUntilDue(), 0.05f);
    EXPECT_FLOAT_EQ(once->secondsUntilDue(), 0.05f);
    EXPECT_EQ(drawnFrames(looping), std::vector<int>{2}) << "the time slept counts";

    tarn::Scheduler::instance().idle(0.1f);
    EXPECT_EQ(once->secondsUntilDue(), 0.0f) << "its end is due";
    advance(0.01f);
    EXPECT_EQ(once->secondsUntilDue(), inf) << "its end was reported";
    EXPECT_EQ(still->secondsUntilDue(), inf);
}

struct BadFrameTime {
    const char* name;
    const char* frameTime;
    bool loop;
    int frame;
};

const BadFrameTime kBadFrameTimes[] = {
    {"zeroLooping", "0", true, 0},        {"zeroOnce", "0", false, 2},
    {"negativeLooping", "-0.1", true, 0}, {"negativeOnce", "-0.1", false, 2},
    {"infinityLooping", "inf", true, 0},  {"infinityOnce", "inf", false, 2},
    {"nanLooping", "nan", true, 0},       {"nanOnce", "nan", false, 2},
};

void PrintTo(const BadFrameTime& bad, std::ostream* out) {
    *out << bad.name;
}

class AnimationFrameTime : public AnimationNode, public testing::WithParamInterface<BadFrameTime> {};

// Such a frame time gives no time per frame: dividing by it and converting the result to an integer
// has no defined outcome.
TEST_P(AnimationFrameTime, WithoutAPositiveFiniteFrameTimeShowsTheFirstFrameOrTheLastOfARunOnce) {
    const BadFrameTime& bad = GetParam();
    const std::string text =
        std::string("<animation frame_time=\"") + bad.frameTime + "\" loop=\"" + (bad.loop ? "1" : "0") +
        R"("><frame filename="strip_0"/><frame filename="strip_1"/><frame filename="strip_2"/></animation>)";
    auto animation = onStage(text.c_str());
    ASSERT_TRUE(animation);
    for (float step : {0.0f, 0.25f, 1000.0f}) {
        SCOPED_TRACE(step);
        advance(step);
        EXPECT_EQ(drawnFrames(stage), std::vector<int>{bad.frame});
    }
}

INSTANTIATE_TEST_SUITE_P(Animation, AnimationFrameTime, testing::ValuesIn(kBadFrameTimes),
                         [](const testing::TestParamInfo<BadFrameTime>& info) { return info.param.name; });

TEST_F(AnimationNode, ResizingRebuildsEveryFrameFromItsSourceAlsoAfterASizeOfZero) {
    auto animation = onStage(R"(<animation frame_time="0.1">
        <frame filename="strip_0"/><frame filename="strip_1"/></animation>)");
    ASSERT_TRUE(animation);
    // Never sized: the frames keep their own size.
    for (const tarn::SpriteFrame& frame : animation->getFrames()) {
        EXPECT_EQ(tarn_test::positionBounds(frame), tarn::Rect(0, 0, 8, 8));
    }
    for (glm::vec2 size : {glm::vec2(0, 0), glm::vec2(50, 50), glm::vec2(0, 20), glm::vec2(30, 20)}) {
        SCOPED_TRACE(testing::Message() << size.x << " x " << size.y);
        animation->setSize(size);
        for (const tarn::SpriteFrame& frame : animation->getFrames()) {
            EXPECT_EQ(glm::vec2(frame.getSize()), size);
            for (const tarn::Vertex& vertex : frame.getMesh().vertices) {
                EXPECT_TRUE(std::isfinite(vertex.x) && std::isfinite(vertex.y));
            }
            EXPECT_EQ(tarn_test::positionBounds(frame), tarn::Rect(0, 0, size.x, size.y));
        }
    }
}

// A callback that removes its own animation from the tree releases it while the update still runs.
struct ReleasingCallback {
    const char* name;
    bool fromFinishCallback;
};

const ReleasingCallback kReleasingCallbacks[] = {{"finishCallback", true}, {"endCallback", false}};

void PrintTo(const ReleasingCallback& releasing, std::ostream* out) {
    *out << releasing.name;
}

class AnimationReleased : public AnimationNode, public testing::WithParamInterface<ReleasingCallback> {};

TEST_P(AnimationReleased, ACallbackMayReleaseItsOwnAnimation) {
    std::weak_ptr<Animation> watched;
    int otherRuns = 0;
    {
        auto animation = onStage(kThreeFramesOnce);
        ASSERT_TRUE(animation);
        watched = animation;
    }
    tarn::Node* parent = stage.get();
    Animation* raw = watched.lock().get();
    auto release = [parent, raw] { parent->removeChild(raw); };
    auto other = [&otherRuns] { ++otherRuns; };
    if (GetParam().fromFinishCallback) {
        raw->setFinishCallback(release);
        raw->setEndCallback(other);
    } else {
        raw->setFinishCallback(other);
        raw->setEndCallback(release);
    }
    advance(0.5f);
    EXPECT_TRUE(watched.expired());
    // The callback after the releasing one still runs; nothing runs again once the node is gone.
    EXPECT_EQ(otherRuns, 1);
    advance(0.5f);
    EXPECT_EQ(otherRuns, 1);
}

INSTANTIATE_TEST_SUITE_P(Animation, AnimationReleased, testing::ValuesIn(kReleasingCallbacks),
                         [](const testing::TestParamInfo<ReleasingCallback>& info) {
                             return info.param.name;
                         });

TEST_F(AnimationNode, AnEndCallbackThatStoresANewOneRunsToItsEndAndTheNewOneIsDropped) {
    auto animation = onStage(kThreeFramesOnce);
    ASSERT_TRUE(animation);
    Animation* raw = animation.get();
    std::vector<std::string> runs;
    int replacementRuns = 0;
    // The captured text lives in the function object, which storing the new callback replaces.
    const std::string label = "the first end callback, long enough to live on the heap";
    raw->setEndCallback([raw, label, &runs, &replacementRuns] {
        raw->setEndCallback([&replacementRuns] { ++replacementRuns; });
        runs.push_back(label);
    });
    advance(0.5f);
    advance(0.5f);
    EXPECT_EQ(runs, std::vector<std::string>{label});
    EXPECT_EQ(replacementRuns, 0);
}

} // namespace
