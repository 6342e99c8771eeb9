// The application frame: frame order, viewport and mapping, scene switching and focus. These need a
// display because the desktop size comes from it (the tests run on a 1920 x 1200 screen).

#include "actions/ActionManager.h"
#include "actions/IntervalAction.h"
#include "audio/AudioEngine.h"
#include "core/Application.h"
#include "core/Color.h"
#include "core/Event.h"
#include "core/EventManager.h"
#include "core/Scheduler.h"
#include "platform/Platform.h"
#include "render/HeadlessRender.h"
#include "scene/Scene.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Points at the running test's entries and is null between tests. Renderer, scene, scheduler and
// action all write here, which gives one common order across objects that don't know each other.
std::vector<std::string>* journal = nullptr;

// Drops the entry when no test is recording, so an object that outlives its test can still call
// this.
void note(const std::string& entry) {
    if (journal) {
        journal->push_back(entry);
    }
}

// Journals the calls whose place in the frame matters and keeps the last values for checks.
// Projection and transform are also forwarded to the base class, so that getProjection returns the
// matrix the application set. Projections are counted and not journaled, because the tests ask how
// often they are computed.
class RecordingRender : public tarn::HeadlessRender {
public:
    void setup() override {}
    void beginFrame() override {}
    void endFrame() override {}
    void setViewport(const tarn::Rect& rect) override {
        viewport = rect;
        note("viewport");
    }
    void clear(const tarn::Color& color) override {
        clearColor = color.value;
        note("clear");
    }
    void setProjection(const glm::mat4& matrix) override {
        HeadlessRender::setProjection(matrix);
        ++projections;
    }
    void setTransform(const glm::mat4& matrix) override {
        HeadlessRender::setTransform(matrix);
        note("transform");
    }

    tarn::Rect viewport;
    // Starts with a value other than the expected 0, so the check on the clear color fails if
    // clear was never called.
    uint32_t clearColor = 0x12345678;
    int projections = 0;
};

// The design size is a parameter so that one test can run through several aspect ratios. It is
// handed out by designSize whenever the application asks.
class TestApp : public tarn::Application {
public:
    explicit TestApp(glm::vec2 design = {1920.0f, 1080.0f}) : design(design) {}
    glm::vec2 designSize() override { return design; }
    void setup() override {}
    glm::vec2 design;
};

// Writes each hook call to the journal with the scene's name in front, so that two scenes can be
// told apart. The overrides don't call the base class, so drawing or input leaves nothing but the
// entry.
class RecordingScene : public tarn::Scene {
public:
    RecordingScene(tarn::Application* app, std::string name) : tarn::Scene(app), name(std::move(name)) {}
    ~RecordingScene() override { note(name + ".destroyed"); }
    void onSetup() override { note(name + ".setup"); }
    void onEnterStage() override { note(name + ".enter"); }
    void onExitStage() override { note(name + ".exit"); }
    // Key 30 counts as handled and others don't, which lets a test see that the application
    // returns the scene's own answer.
    bool keyDown(int key) override {
        note(name + ".keyDown " + std::to_string(key));
        return key == 30;
    }
    void keyUp(int key) override { note(name + ".keyUp " + std::to_string(key)); }
    void textInput(const std::string& text) override { note(name + ".text " + text); }
    void pointerDown(const glm::vec2& p) override { note(name + ".down " + point(p)); }
    void pointerUp(const glm::vec2& p) override { note(name + ".up " + point(p)); }
    void pointerMove(const glm::vec2& p) override { note(name + ".move " + point(p)); }
    void draw() override { note(name + ".draw"); }
    void onPause() override { note(name + ".pause"); }
    void onQuit() override { note(name + ".quit"); }

    // Cuts the coordinates to whole numbers to keep entries readable. The points used here map
    // exactly, for instance 100 x 1.25 = 125, so nothing is lost.
    static std::string point(const glm::vec2& p) {
        return std::to_string(static_cast<int>(p.x)) + "," + std::to_string(static_cast<int>(p.y));
    }
    std::string name;
};

// Keeps each time step it is given, so a test can check both the value after capping and the
// number of calls.
class Recorder : public tarn::Scheduleable {
public:
    void onUpdate(float dt) override {
        times.push_back(dt);
        note("scheduler");
    }
    std::vector<float> times;
};

// Lasts 100, ten times the capped step of the frame test, so it is still running when its elapsed
// time is read.
class ElapsedAction : public tarn::IntervalAction {
public:
    ElapsedAction() : tarn::IntervalAction(100.0f) {}
    void update(float) override { note("action"); }
};

class ApplicationTest : public ::testing::Test {
protected:
    void SetUp() override {
        journal = &entries;
        // Makes the recording renderer current before a test body creates its application, so the
        // frames draw into it.
        tarn::BaseRender::setCurrent(&render);
    }
    void TearDown() override {
        // The scheduler outlives the fixture and would keep a pointer to a destroyed recorder.
        // This runs after each test, including those that never added it.
        tarn::Scheduler::instance().remove(&recorder);
        journal = nullptr;
    }

    std::vector<std::string> entries;
    RecordingRender render;
    Recorder recorder;
};

TEST_F(ApplicationTest, FrameRunsItsStepsInOrderWithTheTimeCapped) {
    TestApp app;
    tarn::Scheduler::instance().add(&recorder);
    auto node = std::make_shared<tarn::Node>();
    auto* action = new ElapsedAction();
    node->runAction(action);
    tarn::EventManager::instance().addCallback(node.get(), typeid(tarn::KeyDownEvent),
                                               [](tarn::Event*) { note("event"); });
    // The event waits in a queue until the next update. The journal is cleared after this line, so
    // the "event" entry found later must come from the frame itself.
    node->keyDown(30);
    app.setScene(std::make_shared<RecordingScene>(&app, "game"));
    entries.clear();

    // 25 is above the cap, so the scheduler and the action both receive 10.
    app.update(25.0f);
    EXPECT_EQ(render.clearColor, 0u);
    ASSERT_GE(entries.size(), 6u);
    EXPECT_EQ(entries[0], "clear");
    EXPECT_EQ(entries[1], "viewport");
    EXPECT_EQ(entries[2], "transform");
    EXPECT_EQ(entries[3], "scheduler");
    EXPECT_EQ(entries[4], "action");
    // Events are delivered before the scene is drawn, so a frame shows what they changed.
    ASSERT_GE(entries.size(), 2u);
    // Counted from the end, while the first five steps are counted from the front; entries in
    // between would not fail the test.
    EXPECT_EQ(entries[entries.size() - 2], "event");
    EXPECT_EQ(entries.back(), "game.draw");
    ASSERT_EQ(recorder.times.size(), 1u);
    EXPECT_FLOAT_EQ(recorder.times[0], 10.0f);
    EXPECT_NEAR(action->getElapsed(), 10.0f, 1e-3f);

    // A step of zero is still passed on to the scheduler and not skipped.
    app.update(0.0f);
    EXPECT_EQ(recorder.times.back(), 0.0f);
    // The action manager is shared between tests, so the node's unfinished action is taken out.
    // The action is read above, before this removal.
    tarn::ActionManager::instance()->removeTarget(node.get());
}

TEST_F(ApplicationTest, ViewportAndProjectionAreComputedOnTheFirstFrameAndWhenInvalidated) {
    TestApp app;
    app.update(0.0f);
    // The count follows the mode changes: 1 after the first frame, still 1 when fullscreen is set
    // again, then 2 for windowed, 3 for fullscreen and 4 after the explicit invalidation. Each
    // recalculation waits for the next update, which is why every change is followed by one.
    EXPECT_EQ(render.projections, 1);
    app.update(0.0f);
    EXPECT_EQ(render.projections, 1);
    // Only a change of mode invalidates.
    app.setFullscreen(true);
    app.update(0.0f);
    EXPECT_EQ(render.projections, 1);
    app.setFullscreen(false);
    app.update(0.0f);
    EXPECT_EQ(render.projections, 2);
    app.setFullscreen(true);
    app.update(0.0f);
    EXPECT_EQ(render.projections, 3);
    app.invalidateViewport();
    app.update(0.0f);
    EXPECT_EQ(render.projections, 4);

    const glm::mat4& projection = render.getProjection();
    // glm indexes the column first. The expected matrix takes design points to clip space with y
    // pointing down: x = 1920 gives 1920 x 2/1920 - 1 = 1, y = 0 gives 1 and y = 1080 gives -2 + 1
    // = -1.
    for (int column = 0; column < 4; ++column) {
        for (int row = 0; row < 4; ++row) {
            float expected = 0.0f;
            if (column == 0 && row == 0)
                expected = 2.0f / 1920.0f;
            if (column == 1 && row == 1)
                expected = -2.0f / 1080.0f;
            if (column == 2 && row == 2)
                expected = -1.0f;
            if (column == 3 && row == 0)
                expected = -1.0f;
            if (column == 3 && row == 1)
                expected = 1.0f;
            if (column == 3 && row == 3)
                expected = 1.0f;
            EXPECT_FLOAT_EQ(projection[column][row], expected) << column << "," << row;
        }
    }
}

// Compares with a small tolerance, since the sizes are products of float factors that can miss a
// whole number slightly.
void expectNear(const tarn::Rect& actual, const tarn::Rect& expected) {
    EXPECT_NEAR(actual.x, expected.x, 1e-3f);
    EXPECT_NEAR(actual.y, expected.y, 1e-3f);
    EXPECT_NEAR(actual.width, expected.width, 1e-3f);
    EXPECT_NEAR(actual.height, expected.height, 1e-3f);
}

// The scale is design units per screen pixel, the factor for input, so it falls as the viewport
// grows: a design 800 wide shown 1600 wide has 0.5. The expected input offset is not listed, as it
// equals the viewport's corner.
struct ViewportCase {
    glm::vec2 design;
    bool fullscreen;
    tarn::Rect viewport;
    glm::vec2 scale;
};

TEST_F(ApplicationTest, ViewportLetterboxesTheDesignOnTheScreen) {
    // The expected numbers below hold only for this screen size, so the test stops here on another
    // one.
    ASSERT_EQ(tarn::Platform::instance().getDesktopSize(), glm::vec2(1920.0f, 1200.0f));
    // In fullscreen the leftover space is split evenly: (1200 - 1080) / 2 = 60 and (1920 - 1600) /
    // 2 = 160. In a window the tighter side decides: 16:9 takes 0.8 x 1920 = 1536 and so a height
    // of 864, while 4:3 takes 0.8 x 1200 = 960 and so a width of 1280.
    const ViewportCase cases[] = {
        // Bars above and below.
        {{1920, 1080}, true, {0, 60, 1920, 1080}, {1, 1}},
        // Bars left and right.
        {{1600, 1200}, true, {160, 0, 1600, 1200}, {1, 1}},
        {{800, 600}, true, {160, 0, 1600, 1200}, {0.5f, 0.5f}},
        // Windowed: 80% of the screen in the design's aspect.
        {{1920, 1080}, false, {0, 0, 1536, 864}, {1.25f, 1.25f}},
        {{1600, 1200}, false, {0, 0, 1280, 960}, {1.25f, 1.25f}},
    };
    for (const ViewportCase& c : cases) {
        TestApp app(c.design);
        app.setFullscreen(c.fullscreen);
        // The viewport and the input mapping are computed within a frame, so they can't be checked
        // before this call.
        app.update(0.0f);
        SCOPED_TRACE(std::to_string(c.design.x) + (c.fullscreen ? " full" : " windowed"));
        // The arithmetic stays in float: 0.8 x 4/3 x 1200 is a hair above 1280.
        expectNear(app.getViewport(), c.viewport);
        expectNear(render.viewport, c.viewport);
        EXPECT_FLOAT_EQ(app.getInputScale().x, c.scale.x);
        EXPECT_FLOAT_EQ(app.getInputScale().y, c.scale.y);
        EXPECT_NEAR(app.getInputOffset().x, c.viewport.x, 1e-3f);
        EXPECT_NEAR(app.getInputOffset().y, c.viewport.y, 1e-3f);
    }
    // The last case leaves the shared platform windowed, and other tests count on starting in
    // fullscreen.
    tarn::Platform::instance().setFullscreen(true);
}

TEST_F(ApplicationTest, WindowedPointsMapToDesignPoints) {
    TestApp app;
    app.setFullscreen(false);
    EXPECT_EQ(app.defaultWindowSize(), glm::vec2(1536.0f, 864.0f));
    EXPECT_EQ(app.getWindowSize(), glm::vec2(1536.0f, 864.0f));
    app.update(0.0f);
    // Windowed, there is no offset and 1920 / 1536 = 1.25, so (100, 200) becomes (125, 250).
    EXPECT_EQ(app.toContentPosition({100, 200}), glm::vec2(125.0f, 250.0f));

    app.setFullscreen(true);
    // The window size follows the mode at once, whereas the mapping needs the update below.
    EXPECT_EQ(app.getWindowSize(), glm::vec2(1920.0f, 1200.0f));
    app.update(0.0f);
    // The bar of 60 above the picture is subtracted first: 260 - 60 = 200, at a scale of 1.
    EXPECT_EQ(app.toContentPosition({100, 260}), glm::vec2(100.0f, 200.0f));
}

TEST_F(ApplicationTest, InputWithoutASceneOnlyTracksThePointer) {
    TestApp app;
    app.update(0.0f);
    EXPECT_FALSE(app.keyDown(30));
    app.mouseDown({10, 20}, tarn::BUTTON_LEFT);
    EXPECT_TRUE(app.isPointerPressed());
    app.mouseMove({30, 40}, tarn::BUTTON_LEFT);
    EXPECT_EQ(app.getLastPointerPosition(), glm::vec2(30.0f, 40.0f));
    app.mouseDrag({50, 60}, tarn::BUTTON_LEFT);
    // A drag leaves the last pointer position alone; only a move sets it, and it is kept in window
    // coordinates.
    EXPECT_EQ(app.getLastPointerPosition(), glm::vec2(30.0f, 40.0f));
    // The pressed state is not tied to a button: the left one was pressed, and releasing the right
    // one ends it.
    app.mouseUp({30, 40}, tarn::BUTTON_RIGHT);
    EXPECT_FALSE(app.isPointerPressed());
    // The last entry is still the frame's transform, so none of the input calls journaled
    // anything.
    EXPECT_TRUE(entries.empty() || entries.back() == "transform");
}

TEST_F(ApplicationTest, InputReachesTheSceneMapped) {
    TestApp app;
    app.setFullscreen(false);
    app.update(0.0f);
    app.setScene(std::make_shared<RecordingScene>(&app, "menu"));
    entries.clear();

    EXPECT_TRUE(app.keyDown(30));
    EXPECT_FALSE(app.keyDown(19));
    app.keyUp(30);
    app.textInput("a");
    app.mouseDown({100, 200}, tarn::BUTTON_RIGHT);
    // A drag reaches the scene through pointerMove as well: the drag to (40, 80) below appears as
    // a move to (50, 100). The button isn't passed on, so a right press arrives as an ordinary
    // down.
    app.mouseMove({200, 400}, tarn::BUTTON_LEFT);
    app.mouseDrag({40, 80}, tarn::BUTTON_LEFT);
    app.mouseUp({100, 200}, tarn::BUTTON_LEFT);
    const std::vector<std::string> expected = {"menu.keyDown 30",  "menu.keyDown 19",   "menu.keyUp 30",
                                               "menu.text a",      "menu.down 125,250", "menu.move 250,500",
                                               "menu.move 50,100", "menu.up 125,250"};
    EXPECT_EQ(entries, expected);
    // Unlike the points given to the scene, the stored position is not mapped, and it is that of
    // the move, not of the later drag.
    EXPECT_EQ(app.getLastPointerPosition(), glm::vec2(200.0f, 400.0f));
}

TEST_F(ApplicationTest, SceneSwitchLetsTheOldSceneLeaveBeforeTheNewOneEnters) {
    TestApp app;
    // The test keeps no pointer to the scene, so the application holds the last one. That makes
    // "first.destroyed" show when it lets go: after the exit hook and before the second scene's
    // setup.
    app.setScene(std::make_shared<RecordingScene>(&app, "first"));
    app.setScene(std::make_shared<RecordingScene>(&app, "second"));
    const std::vector<std::string> expected = {"first.setup",     "first.enter",  "first.exit",
                                               "first.destroyed", "second.setup", "second.enter"};
    EXPECT_EQ(entries, expected);
}

TEST_F(ApplicationTest, SceneSwitchWithoutASceneKeepsTheCurrentOne) {
    TestApp app;
    auto current = std::make_shared<RecordingScene>(&app, "menu");
    app.setScene(current);
    entries.clear();
    testing::internal::CaptureStdout();
    app.setScene(nullptr);
    std::string logged = testing::internal::GetCapturedStdout();
    // Refusing a null scene must happen before the old one is told to leave, or an exit entry
    // would show up in the journal.
    EXPECT_EQ(app.getScene(), current);
    EXPECT_TRUE(entries.empty()) << "the current scene stays on stage";
    EXPECT_NE(logged.find("Error: Application::setScene without a scene"), std::string::npos) << logged;
}

TEST_F(ApplicationTest, FocusChangesSuspendAndPauseOnce) {
    TestApp app;
    app.setScene(std::make_shared<RecordingScene>(&app, "game"));
    entries.clear();
    tarn::AudioEngine& audio = tarn::AudioEngine::instance();

    app.onActivate();
    EXPECT_TRUE(app.isActive());
    app.onDeactivate();
    // The repeated call must change nothing: a single pause entry is expected after two losses of
    // focus.
    app.onDeactivate();
    EXPECT_FALSE(app.isActive());
    EXPECT_TRUE(audio.isSuspended());
    EXPECT_EQ(entries, std::vector<std::string>{"game.pause"});

    app.onActivate();
    EXPECT_TRUE(app.isActive());
    EXPECT_FALSE(audio.isSuspended());
    // Coming back resumes the audio but adds no entry, so the pause stays the only one.
    EXPECT_EQ(entries.size(), 1u);
}

TEST_F(ApplicationTest, ExitRequestRunsTheQuitHookAtOnce) {
    TestApp app;
    app.setScene(std::make_shared<RecordingScene>(&app, "game"));
    entries.clear();
    EXPECT_FALSE(app.isExitRequested());
    app.requestExit();
    EXPECT_TRUE(app.isExitRequested());
    // No update runs in between, so the hook is called inside requestExit. The scene also gets no
    // exit entry, as it is still on stage.
    EXPECT_EQ(entries, std::vector<std::string>{"game.quit"});
}

} // namespace
