/*
 * Moves a slideshow through time by hand and checks which slide is current, its phase and its
 * colour at exact moments. A test builds the show with make, starts it by putting it on the stage,
 * then advances the scheduler in quarter-second frames or one long step. The finish is seen in two
 * ways: the script raises scriptRuns at once, while the finish event stays queued until dispatch
 * is called and only then raises finishEvents.
 */
#include "core/Event.h"
#include "core/EventManager.h"
#include "core/Scheduler.h"
#include "core/VM.h"
#include "scene/Node.h"
#include "scene/Slideshow.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using tarn::EventManager;
using tarn::Node;
using tarn::Scheduler;
using tarn::Slideshow;
using tarn::Value;
using NodePtr = std::shared_ptr<Node>;

// Outside the fixture because the function registered with the VM captures nothing; SetUp zeroes
// it after registering.
int scriptRuns = 0;

// A show of a given number of slides with the default lengths (1 s in, 2 s shown, 1 s out), its
// "on_finish" script counted, its finish events counted at delivery. Frames are a quarter of a
// second, so phase ends fall exactly on frames.
class SlideshowTest : public testing::Test {
protected:
    // A quarter is exact in binary floating point, so four frames add up to 1 s without rounding
    // and a phase never ends a frame late.
    static constexpr float kFrame = 0.25f;

    void SetUp() override {
        // Events left from earlier are delivered before this test has a callback that would count
        // them.
        EventManager::instance().dispatch();
        tarn::VM::registerFunction("slideshowTestFinished", std::function<void()>([] { ++scriptRuns; }));
        scriptRuns = 0;
        stage = std::make_shared<Node>();
        stage->enterStage();
    }

    void TearDown() override {
        stage.reset();
        // The finish callback writes to this fixture, so whatever is still queued is delivered
        // while the fixture exists.
        EventManager::instance().dispatch();
    }

    std::shared_ptr<Slideshow> make(int slideCount) {
        auto show = std::make_shared<Slideshow>();
        show->loadAttributes({{"on_finish", Value("slideshowTestFinished()")}});
        for (int i = 0; i < slideCount; ++i) {
            slides.push_back(std::make_shared<Node>());
            show->addChild(slides.back());
        }
        EventManager::instance().addCallback(show.get(), typeid(Slideshow::FinishEvent),
                                             [this](tarn::Event*) { ++finishEvents; });
        return show;
    }

    void frames(int count) {
        for (int i = 0; i < count; ++i) {
            Scheduler::instance().update(kFrame);
        }
    }

    NodePtr stage;
    std::vector<NodePtr> slides;
    int finishEvents = 0;
};

TEST_F(SlideshowTest, SlidesStartTransparentAndEachTakesFourSeconds) {
    auto show = make(3);
    for (const NodePtr& slide : slides) {
        EXPECT_EQ(slide->getColor().value, 0x00000000u);
    }
    stage->addChild(show);
    EXPECT_EQ(show->getCurrentSlide(), slides[0]);

    frames(2);
    // Half of 255 is 127.5, cut to 127 or 0x7F, and all four channels fade together.
    EXPECT_EQ(slides[0]->getColor().value, 0x7F7F7F7Fu) << "halfway through the fade-in";
    frames(2);
    EXPECT_EQ(show->getPhase(), Slideshow::Shown);
    EXPECT_EQ(slides[0]->getColor().value, 0xFFFFFFFFu);
    frames(8);
    EXPECT_EQ(show->getPhase(), Slideshow::FadeOut);
    frames(4);
    EXPECT_EQ(show->getCurrentSlide(), slides[1]);
    EXPECT_EQ(slides[1]->getColor().value, 0x00000000u);

    // A slide takes 16 frames (4 + 8 + 4), so three take 48; 16 have passed, and these 31 stop at
    // 47.
    frames(31);
    EXPECT_EQ(scriptRuns, 0) << "a quarter second before the twelfth";
    frames(1);
    EXPECT_EQ(scriptRuns, 1) << "the script runs in the frame the last fade-out ends";
    EXPECT_EQ(show->getCurrentSlide(), nullptr);
    EXPECT_EQ(finishEvents, 0) << "listeners hear it at the next delivery";
    EventManager::instance().dispatch();
    EXPECT_EQ(finishEvents, 1);

    frames(40);
    EventManager::instance().dispatch();
    EXPECT_EQ(scriptRuns, 1);
    EXPECT_EQ(finishEvents, 1);
}

TEST_F(SlideshowTest, APressWhileShownStartsTheFadeOutAndPressesWhileFadingDoNothing) {
    auto show = make(2);
    stage->addChild(show);
    frames(2);
    show->mouseDown({0, 0}, tarn::BUTTON_LEFT);
    EXPECT_EQ(show->getPhase(), Slideshow::FadeIn);
    frames(3);
    ASSERT_EQ(show->getPhase(), Slideshow::Shown);
    show->mouseDown({0, 0}, tarn::BUTTON_LEFT);
    EXPECT_EQ(show->getPhase(), Slideshow::FadeOut);
    // The press came 0.25 s into the shown phase. That quarter second is not counted towards the
    // fade-out, which still needs four frames, so after three the first slide remains.
    frames(3);
    show->mouseDown({0, 0}, tarn::BUTTON_LEFT);
    EXPECT_EQ(show->getCurrentSlide(), slides[0]) << "the whole fade-out length is kept";
    frames(1);
    EXPECT_EQ(show->getCurrentSlide(), slides[1]);
}

TEST_F(SlideshowTest, AFrameLongerThanAPhaseEndsOnlyThatPhaseAndCarriesTheRest) {
    auto show = make(1);
    stage->addChild(show);
    // The fade-in uses 1 s of the 1.5 s and 0.5 s goes over to the shown phase, which must not end
    // in the same update.
    Scheduler::instance().update(1.5f);
    EXPECT_EQ(show->getPhase(), Slideshow::Shown);
    Scheduler::instance().update(1.5f);
    EXPECT_EQ(show->getPhase(), Slideshow::FadeOut) << "0.5 s carried + 1.5 s reach the 2 s shown";
    EXPECT_EQ(slides[0]->getColor().value, 0xFFFFFFFFu);
}

TEST_F(SlideshowTest, EnteringAgainGoesOnWithTheNextSlide) {
    auto show = make(3);
    stage->addChild(show);
    frames(6);
    show->exitStage();
    // Twenty frames are 5 s, enough to pass the rest of this slide if time still counted off the
    // stage.
    frames(20);
    EXPECT_EQ(show->getCurrentSlide(), slides[0]) << "off the stage nothing moves";
    EXPECT_EQ(show->getPhase(), Slideshow::Shown);
    show->enterStage();
    EXPECT_EQ(show->getCurrentSlide(), slides[1]);
    EXPECT_EQ(show->getPhase(), Slideshow::FadeIn);
}

TEST_F(SlideshowTest, WithNothingLeftToShowItFinishesOncePerEntry) {
    const struct {
        const char* name;
        int slides;
        int framesBeforeLeaving;
    } cases[] = {
        {"no slides", 0, 0},
        {"entered again after its last slide", 1, 16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Called again for each case to get a new stage and a zero script count. It leaves
        // finishEvents alone, hence the reset after it.
        SetUp();
        finishEvents = 0;
        auto show = make(c.slides);
        stage->addChild(show);
        frames(c.framesBeforeLeaving);
        show->exitStage();
        EventManager::instance().dispatch();
        ASSERT_EQ(scriptRuns, 1);
        ASSERT_EQ(finishEvents, 1);
        scriptRuns = 0;
        finishEvents = 0;

        show->enterStage();
        EXPECT_EQ(scriptRuns, 1) << "it finishes at once";
        EXPECT_EQ(show->getCurrentSlide(), nullptr);
        frames(40);
        EventManager::instance().dispatch();
        EXPECT_EQ(scriptRuns, 1) << "and never again while it stays";
        EXPECT_EQ(finishEvents, 1);
        show->exitStage();
        // make appends to this list, so a later case would otherwise find the earlier case's
        // slides at the front.
        slides.clear();
    }
}

} // namespace
