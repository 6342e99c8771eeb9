/*
 * Drives a drag box by hand and checks where its offset ends, which stop scripts ran and which
 * clicks reached its content. Pointer and wheel input goes in through the scene, and the events
 * for the content arrive when the event manager dispatches. Slides to a stop advance with the
 * action manager and flings with the scheduler, so a test steps the one it is about. The box has
 * to be set up, put on stage and drawn before the pointer can find it. The bound tests tie the
 * offset to a data source holding a fraction.
 */
#include "actions/ActionManager.h"
#include "core/DataSource.h"
#include "core/Event.h"
#include "core/EventManager.h"
#include "core/Scheduler.h"
#include "core/VM.h"
#include "core/Value.h"
#include "scene/DragBox.h"
#include "scene/Node.h"
#include "scene/Scene.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using tarn::ActionManager;
using tarn::DragBox;
using tarn::EventManager;
using tarn::Node;
using tarn::Scene;
using tarn::Value;
using NodePtr = std::shared_ptr<Node>;

// Kept outside the fixture, so that the registered script function captures nothing and holds no
// pointer to a fixture that has ended.
std::vector<std::string> activations;

void deliverEvents() {
    EventManager::instance().dispatch();
}

// A scene of 2000×1000 holding a horizontal drag box of 1000×500 at its origin, whose x offset may
// run from −1000 to 0. The content is one 100×50 "button" at (100, 100), a plain node whose clicks
// (mouse-up events) are counted. The clock is driven by hand.
class DragBoxTest : public testing::Test {
protected:
    // Also called by hand at the start of each case in the table tests, so it has to rebuild the
    // scene and reset every counter, not rely on a fresh fixture.
    void SetUp() override {
        deliverEvents();
        activations.clear();
        clicks = 0;
        presses = 0;
        now = 0;
        tarn::VM::registerFunction("dragBoxTestActivated",
                                   std::function<void(const std::string&)>(
                                       [](const std::string& stop) { activations.push_back(stop); }));
        scene = std::make_shared<Scene>(nullptr);
        scene->setSize(glm::vec2(2000, 1000));
        box = std::make_shared<DragBox>();
        box->setSize(glm::vec2(1000, 500));
        box->setRange({-1000, 0}, {0, 0});
        box->setClock([this] { return now; });
        button = std::make_shared<Node>();
        button->setPosition(100, 100);
        button->setSize(glm::vec2(100, 50));
        EventManager::instance().addCallback(button.get(), typeid(tarn::MouseUpEvent),
                                             [this](tarn::Event*) { ++clicks; });
        EventManager::instance().addCallback(button.get(), typeid(tarn::MouseDownEvent),
                                             [this](tarn::Event*) { ++presses; });
        // The box is not yet in the scene: a test can still change its range, stops or source
        // before show() puts it on stage.
        box->addChild(button);
    }

    void TearDown() override {
        scene.reset();
        // Delivered while the fixture still exists, because the button's callbacks write to its
        // counters.
        deliverEvents();
    }

    void addStops() {
        for (const char* name : {"zero", "half", "end"}) {
            const float x = name[0] == 'z' ? 0.0f : name[0] == 'h' ? -500.0f : -1000.0f;
            // The script for "half" reads dragBoxTestActivated('half'), so running it adds the
            // stop's name to the activations.
            box->addStop({name, {x, 0.0f}, std::string("dragBoxTestActivated('") + name + "')"});
        }
    }

    // On stage, drawn once so that the hit tests have their matrices.
    void show() {
        scene->addChild(box);
        scene->enterStage();
        scene->render();
    }

    // The clock stands still throughout, so a release made this way has no time to work out a
    // speed from.
    void drag(glm::vec2 from, glm::vec2 to) {
        scene->pointerDown(from);
        scene->pointerMove(to);
        scene->pointerUp(to);
    }

    std::shared_ptr<Scene> scene;
    std::shared_ptr<DragBox> box;
    NodePtr button;
    // In nanoseconds: the fling test sets 500000000 for half a second.
    int64_t now = 0;
    int clicks = 0;
    int presses = 0;
};

TEST_F(DragBoxTest, ADragSnapsToTheNearestStopOfTheProjectedOffsetAndActivatesIt) {
    addStops();
    show();
    // Inside the box but beside the button, which spans 100 to 200 across and 100 to 150 down.
    scene->pointerDown({600, 200});
    EXPECT_EQ(scene->getCaptureNode(), box);
    scene->pointerMove({300, 200});
    EXPECT_EQ(box->getOffset(), glm::vec2(-300, 0)) << "the content follows the pointer";
    scene->pointerUp({300, 200});
    EXPECT_EQ(scene->getCaptureNode(), nullptr);
    // The aim of -600 is 100 away from "half" and 400 away from "end". The script has run although
    // the slide has not yet moved the content.
    EXPECT_EQ(activations, std::vector<std::string>{"half"}) << "aimed at -600, run at the release";

    // 200 units at 1500 units per second.
    ActionManager::instance()->update(0.1f);
    // 0.1 s at 1500 units per second is 150, from -300 to -450.
    EXPECT_NEAR(box->getOffset().x, -450.0f, 0.5f);
    // Another 75 units would overshoot the 50 that are left; the slide ends on the stop exactly.
    ActionManager::instance()->update(0.05f);
    EXPECT_EQ(box->getOffset(), glm::vec2(-500, 0));
    // Events for the button would still be waiting in the queue, so the counts mean something only
    // after this.
    deliverEvents();
    EXPECT_EQ(presses + clicks, 0) << "a drag reaches no content";
}

TEST_F(DragBoxTest, AMoveUnderTwentyUnitsClicksTheContentUnderTheRelease) {
    const struct {
        const char* name;
        bool movable;
        float moved;
        int clicks;
    } cases[] = {
        {"no move", true, 0, 1},
        {"19 units", true, -19, 1},
        {"20 units", true, -20, 0},
        {"a box without a range, 19 units", false, -19, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        if (!c.movable) {
            box->setRange({0, 0}, {0, 0});
        }
        addStops();
        show();
        // The press is at the button's centre. Even after 20 units the release at 130 lies on the
        // button, which has moved along to 80 to 180, so it is the distance that stops the click,
        // not a miss.
        drag({150, 125}, {150 + c.moved, 125});
        deliverEvents();
        EXPECT_EQ(clicks, c.clicks);
        // The box holds the press back until the release shows that it was a click, then the
        // button gets both; a drag gives it neither.
        EXPECT_EQ(presses, c.clicks);
        if (!c.movable) {
            EXPECT_EQ(box->getOffset(), glm::vec2(0, 0));
        }
        TearDown();
    }
}

TEST_F(DragBoxTest, AReleaseAfterAPressElsewhereReachesTheContent) {
    show();
    // With no press before it the box holds no capture, and the button gets the release alone.
    scene->pointerUp({150, 125});
    deliverEvents();
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(presses, 0);
}

TEST_F(DragBoxTest, WithoutStopsADragFlingsAndRunsDown) {
    show();
    scene->pointerDown({600, 200});
    scene->pointerMove({300, 200});
    // Set before the release, when the elapsed time is taken: 300 units in half a second give 600
    // per second.
    now = 500000000;
    scene->pointerUp({300, 200});
    EXPECT_EQ(box->getVelocity(), glm::vec2(-600, 0));

    // 3000 units per second lost each second: 0.2 s of gliding.
    tarn::Scheduler::instance().update(0.1f);
    // The step moves at the old speed first, 0.1 s × 600 = 60 units, and then takes off 300 of
    // speed. Slowing first would end at -330.
    EXPECT_NEAR(box->getOffset().x, -360.0f, 0.01f);
    EXPECT_NEAR(box->getVelocity().x, -300.0f, 0.01f);
    tarn::Scheduler::instance().update(0.1f);
    EXPECT_NEAR(box->getOffset().x, -390.0f, 0.01f);
    // Two steps beyond the stop: the slowing must end at zero and not push the content back the
    // other way.
    tarn::Scheduler::instance().update(0.1f);
    tarn::Scheduler::instance().update(0.1f);
    EXPECT_NEAR(box->getOffset().x, -390.0f, 0.01f) << "stopped";
    EXPECT_EQ(box->getVelocity(), glm::vec2(0, 0));
}

TEST_F(DragBoxTest, AFlingWithinOneClockTickGainsNoSpeed) {
    show();
    drag({600, 200}, {300, 200});
    // No time has passed between press and release, so there is nothing to divide the distance by;
    // the speed stays zero and the content rests where it was dropped.
    EXPECT_EQ(box->getVelocity(), glm::vec2(0, 0));
    tarn::Scheduler::instance().update(0.1f);
    EXPECT_EQ(box->getOffset(), glm::vec2(-300, 0));
}

TEST_F(DragBoxTest, SlidesTowardsTheNearestStopInTheDirection) {
    // The direction is that in which the content moves: right raises the offset towards 0, left
    // lowers it towards -1000.
    const struct {
        const char* name;
        const char* from;
        glm::vec2 direction;
        float to;
        std::vector<std::string> activated;
    } cases[] = {
        {"right from the middle", "half", {1, 0}, 0, {"zero"}},
        {"left from the middle", "half", {-1, 0}, -1000, {"end"}},
        {"right from the right end: nothing there", "zero", {1, 0}, 0, {}},
        {"left from the right end: the nearer one", "zero", {-1, 0}, -500, {"half"}},
        {"no direction", "half", {0, 0}, -500, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        addStops();
        show();
        box->jumpTo(c.from);
        // Cleared after the jump, so that the comparison sees only what the slide activates.
        activations.clear();
        box->slide(c.direction);
        ActionManager::instance()->update(1.0f);
        EXPECT_EQ(box->getOffset(), glm::vec2(c.to, 0));
        EXPECT_EQ(activations, c.activated);
        TearDown();
    }
}

// The wheel reaches the box under the pointer: a notch moves the content of a box without stops by
// a row, and a box with stops to the next stop that way (a strip that moves sideways takes the turn
// sideways: down is the next stop to the right).
TEST_F(DragBoxTest, EachNotchOfTheWheelMovesTheContentARowOrToTheNextStop) {
    // Each entry of the notches is one scroll call, negative for down. With stops, parts of a
    // notch add up until a whole one is reached, and a turn back drops the part. Without stops a
    // part counts at once: 3.5 notches × 72 = 252, while 20 notches would be 1440 and end at the
    // limit of 1000.
    const struct {
        const char* name;
        bool stops;
        const char* from;
        std::vector<float> notches;
        glm::vec2 to;
        std::vector<std::string> activated;
    } cases[] = {
        {"down: the next stop to the right", true, "zero", {-1}, {-500, 0}, {"half"}},
        {"up: the one to the left", true, "half", {1}, {0, 0}, {"zero"}},
        {"two notches: two stops", true, "zero", {-1, -1}, {-1000, 0}, {"half", "end"}},
        {"two halves of a notch make one", true, "zero", {-0.5f, -0.5f}, {-500, 0}, {"half"}},
        {"a half, then a turn back: counted afresh", true, "zero", {-0.5f, 0.5f, -0.5f}, {0, 0}, {}},
        {"without stops: a row per notch", false, "", {-1, -2.5f}, {0, -252}, {}},
        {"without stops: no further than the range", false, "", {-20}, {0, -1000}, {}},
        {"without stops: up at the top stays", false, "", {1}, {0, 0}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        if (c.stops) {
            addStops();
        } else {
            box->setDragHorizontally(false);
            box->setDragVertically(true);
            box->setRange({0, -1000}, {0, 0});
            box->setScrollStep(72);
        }
        show();
        // In the cases without stops the empty name finds none and the offset stays at 0.
        box->jumpTo(c.from);
        activations.clear();
        // The wheel goes to what the pointer is over, so the pointer has to be on the box first.
        scene->pointerMove({500, 300});
        for (float notch : c.notches) {
            scene->scroll({0, notch});
            deliverEvents();
            // Finishes the slide before the next notch, so that the second of two starts from the
            // stop the first one reached.
            ActionManager::instance()->update(1.0f);
        }
        EXPECT_EQ(box->getOffset(), c.to);
        EXPECT_EQ(activations, c.activated);
        TearDown();
    }
}

TEST_F(DragBoxTest, TheWheelLeavesAHeldBoxToThePointer) {
    box->setRange({-1000, 0}, {0, 0});
    show();
    // Hovered first, so that the wheel reaches the box.
    scene->pointerMove({600, 200});
    scene->pointerDown({600, 200});
    scene->pointerMove({500, 200});
    scene->scroll({0, -3});
    deliverEvents();
    // The 100 units are the pointer's own, from 600 to 500; the three notches add nothing.
    EXPECT_EQ(box->getOffset(), glm::vec2(-100, 0));
    scene->pointerUp({500, 200});
}

// Bound boxes publish their offset as a fraction and follow the source.
class BoundDragBox : public DragBoxTest {
protected:
    std::string key() const {
        return std::string("dragBoxTest.") + testing::UnitTest::GetInstance()->current_test_info()->name();
    }

    tarn::DataSource* source() { return tarn::getDataSource(key()); }

    // Counts the source's changes; registered before the box binds, so it hears each first.
    void countWrites() {
        EventManager::instance().addCallback(source(), typeid(tarn::DataSource::ChangedEvent),
                                             [this](tarn::Event*) { ++writes; });
    }

    int writes = 0;
};

TEST_F(BoundDragBox, PublishesOneAtTheMinimumAndZeroAtTheMaximumAndFollowsTheSource) {
    source()->setValue(Value(0.25f));
    deliverEvents();
    box->setDataSource(key());
    show();
    EXPECT_EQ(box->getOffset(), glm::vec2(-250, 0)) << "minimum + 0.75 of the range";

    const struct {
        float x;
        // The fraction runs against the offset: -750 is a quarter of the way up from the minimum,
        // so 1 - 0.25 = 0.75 is published.
        float published;
    } cases[] = {{-1000, 1.0f}, {0, 0.0f}, {-750, 0.75f}};
    for (const auto& c : cases) {
        box->setOffset({c.x, 0});
        // Read before any delivery: the box writes the source within setOffset, and only the
        // announcement waits in the queue.
        EXPECT_FLOAT_EQ(source()->value.asFloat(), c.published) << c.x;
        EXPECT_EQ(source()->value.getKind(), Value::REAL);
        // Brings the box's own change back to it, which must leave the offset as it was set.
        deliverEvents();
        EXPECT_EQ(box->getOffset(), glm::vec2(c.x, 0));
    }
}

TEST_F(BoundDragBox, TheEchoOfItsOwnWriteMovesNothingAndWritesNothing) {
    // The box drags horizontally; its stop also lies lower, within the vertical range.
    box->setRange({-1000, -100}, {0, 0});
    box->addStop({"low", {-500, -50}, ""});
    box->setDataSource(key());
    source()->setValue(Value(0.0f));
    deliverEvents();
    // Starts after the first value is delivered, so that write is not counted.
    countWrites();
    show();
    ASSERT_EQ(box->getOffset(), glm::vec2(0, 0));

    box->jumpTo("low");
    // Several rounds, because a write made in answer to an echo would be queued and show up only
    // at a later delivery.
    for (int frame = 0; frame < 4; ++frame) {
        deliverEvents();
    }
    // The source holds a fraction for the horizontal axis alone; applying the echo must not reset
    // the -50 down.
    EXPECT_EQ(box->getOffset(), glm::vec2(-500, -50)) << "the other axis is kept";
    EXPECT_EQ(writes, 1) << "no write answers the echo";
    EXPECT_FLOAT_EQ(source()->value.asFloat(), 0.5f);
}

TEST_F(BoundDragBox, AnEmptyRangePublishesZeroAndStaysAtItsMinimum) {
    // Minimum and maximum are equal, so the range has no width to divide by and the fraction is
    // fixed at 0.
    box->setRange({-300, 0}, {-300, 0});
    box->setDataSource(key());
    source()->setValue(Value(0.0f));
    deliverEvents();
    countWrites();
    show();
    drag({600, 200}, {100, 200});
    EXPECT_EQ(box->getOffset(), glm::vec2(-300, 0));
    EXPECT_EQ(source()->value, Value(0.0f));
    deliverEvents();
    EXPECT_EQ(box->getOffset(), glm::vec2(-300, 0));
    // The value was 0 before and is 0 now, yet one change was announced: writing an equal value
    // counts too.
    EXPECT_EQ(writes, 1);

    // With no width, any fraction leads to the same place, and the box stays at -300.
    for (float written : {0.7f, 1.0f, 0.0f}) {
        source()->setValue(Value(written));
        deliverEvents();
        EXPECT_EQ(box->getOffset(), glm::vec2(-300, 0)) << written;
    }
}

TEST(DragBoxLoading, ReadsItsAttributesAndStops) {
    tinyxml2::XMLDocument document;
    // The attributes mix both spellings, words joined by underscores and by capitals, and the
    // checks below depend on values given in each.
    document.Parse("<drag_box w='800' h='400' dragVertically='1' drag_horizontally='0'"
                   " min_displacement_y='-900' maxDisplacementY='10' slidingSpeed='300' scroll_step='64'>"
                   "<stops><stop name='top' y='0' on_activate='a()'/><stop y='oops' x='5'/>"
                   "<other name='top'/><stop name='bottom' y='-900'/><stop name='top' y='-450'/></stops>"
                   "</drag_box>");
    auto box = std::make_shared<DragBox>();
    box->load(document.RootElement());

    EXPECT_EQ(box->getSize().x, 800.0f);
    EXPECT_EQ(box->getScrollStep(), 64.0f);
    EXPECT_TRUE(box->getChildren().empty()) << "stops are no content";
    const std::vector<DragBox::Stop>& stops = box->getStops();
    // The element "other" is skipped, while the stop without a name or a readable y is kept.
    ASSERT_EQ(stops.size(), 4u);
    EXPECT_EQ(stops[0].activationScript, "a()");
    EXPECT_EQ(stops[1].position, glm::vec2(5, 0)) << "an unreadable coordinate counts as 0";
    EXPECT_EQ(stops[1].name, "");

    // The later of two stops named alike is the one the name finds; dragging is vertical only.
    box->jumpTo("top");
    EXPECT_EQ(box->getOffset(), glm::vec2(0, -450));
    // An unknown name leaves the offset alone.
    box->jumpTo("nowhere");
    EXPECT_EQ(box->getOffset(), glm::vec2(0, -450));
    box->mouseDown({100, 100}, tarn::BUTTON_LEFT);
    box->mouseMove({130, 40}, tarn::BUTTON_LEFT);
    // The pointer went up by 60, from -450 to -510; its 30 units sideways are ignored.
    EXPECT_EQ(box->getOffset(), glm::vec2(0, -510));
    box->mouseMove({130, 2000}, tarn::BUTTON_LEFT);
    // 1900 units below the press would give 1450, which is cut to the maximum of 10.
    EXPECT_EQ(box->getOffset(), glm::vec2(0, 10)) << "limited to the range";
}

} // namespace
