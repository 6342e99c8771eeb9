/*
 * Runs scripts through the VM and checks what they do to the application and its current scene:
 * exit requests, the state stack, text input focus and sliding drag boxes. The scripts are never
 * handed an application, so each test constructs one and sets a scene before running any, except
 * where their absence is the point. Script failures don't surface as exceptions or return values
 * here; they are counted as error lines in the captured log.
 */
#include "actions/ActionManager.h"
#include "core/Application.h"
#include "core/VM.h"
#include "scene/DragBox.h"
#include "scene/Node.h"
#include "scene/Scene.h"

#include "ScriptErrors.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

class ScriptApp : public tarn::Application {
public:
    glm::vec2 designSize() override { return {1920.0f, 1080.0f}; }
    void setup() override {}
};

class QuitScene : public tarn::Scene {
public:
    using tarn::Scene::Scene;
    void onQuit() override { ++quits; }
    int quits = 0;
};

// Records the last focus hook called, so a test can tell that the node itself was told and not
// only the scene.
class FocusNode : public tarn::Node {
public:
    void onTextInputFocus() override { focused = true; }
    void onTextInputBlur() override { focused = false; }
    bool focused = false;
};

// Runs a script with the log captured and hands the log back.
std::string run(const std::string& script) {
    testing::internal::CaptureStdout();
    tarn::VM::execute(script);
    return testing::internal::GetCapturedStdout();
}

TEST(ApplicationScripts, ExitAppAsksTheApplicationToExit) {
    ScriptApp app;
    auto scene = std::make_shared<QuitScene>(&app);
    app.setScene(scene);
    EXPECT_FALSE(app.isExitRequested());
    EXPECT_EQ(scriptErrorLines(run("exitApp()")), 0);
    EXPECT_TRUE(app.isExitRequested());
    EXPECT_EQ(scene->quits, 1) << "the exit hook runs at once";
}

// Each row gives a script, the state it must end in and the stack left behind. In the fifth,
// setState makes the state x, pushState stores x, and setState('y') changes only the current
// state, leaving y over {x}. The last row pops an empty stack, which must change nothing and log
// no error.
TEST(ApplicationScripts, StateScriptsSwitchTheCurrentScenesStates) {
    const struct {
        const char* script;
        const char* state;
        std::vector<std::string> stack;
    } cases[] = {
        {"setState('x')", "x", {}},
        {"pushState()", "default", {"default"}},
        {"pushAndSetState('x')", "x", {"default"}},
        {"pushAndSetState('x');popState()", "default", {}},
        {"setState('x');pushState();setState('y')", "y", {"x"}},
        {"pushAndSetState('x');pushAndSetState('y');popState()", "x", {"default"}},
        {"popState()", "default", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        // A fresh application and scene for each row, so no state or stack carries over from the
        // row before.
        ScriptApp app;
        auto scene = std::make_shared<tarn::Scene>(&app);
        app.setScene(scene);
        EXPECT_EQ(scriptErrorLines(run(c.script)), 0);
        EXPECT_EQ(scene->getCurrentState(), c.state);
        EXPECT_EQ(scene->getStateStack(), c.stack);
    }
}

TEST(ApplicationScripts, TextInputScriptsFocusAndBlurTheNamedNode) {
    ScriptApp app;
    auto scene = std::make_shared<tarn::Scene>(&app);
    app.setScene(scene);
    auto field = std::make_shared<FocusNode>();
    field->setName("field");
    scene->addChild(field);

    run("setTextInput('nothing')");
    EXPECT_EQ(scene->getTextInputNode(), nullptr);
    run("setTextInput('field')");
    EXPECT_EQ(scene->getTextInputNode(), field);
    EXPECT_TRUE(field->focused);
    // Naming a node that does not hold the focus must leave the focused one alone.
    run("unsetTextInput('nothing')");
    EXPECT_EQ(scene->getTextInputNode(), field);
    run("unsetTextInput('field')");
    EXPECT_EQ(scene->getTextInputNode(), nullptr);
    EXPECT_FALSE(field->focused);
}

TEST(ApplicationScripts, WithoutASceneTheSceneScriptsDoNothing) {
    ScriptApp app;
    const std::string log = run(
        "setState('menu');pushState();popState();pushAndSetState('x');setTextInput('a');unsetTextInput('a')");
    EXPECT_EQ(scriptErrorLines(log), 0) << log;
    EXPECT_EQ(app.getScene(), nullptr);
    EXPECT_FALSE(app.isExitRequested());
}

// One scene serves all the scripts, so a state changed by one would also show in the next. The
// fourth script fails at popState's argument, 4294967296 (2 to the 32nd, one past the unsigned
// 32-bit range), and its exitApp must have no effect. The last spans several lines yet must still
// count as a single error.
TEST(ApplicationScripts, MalformedScriptsLogOneLineEachAndChangeNothing) {
    const char* const scripts[] = {
        "setState(menu)",        "setState('x', 1)",
        "pushAndSetState(,1,2)", "pushState();popState(4294967296);exitApp()",
        "setState(\n'x',\n'y')",
    };
    ScriptApp app;
    auto scene = std::make_shared<tarn::Scene>(&app);
    app.setScene(scene);
    for (const char* script : scripts) {
        SCOPED_TRACE(script);
        const std::string log = run(script);
        EXPECT_EQ(scriptErrorLines(log), 1) << log;
        EXPECT_EQ(scene->getCurrentState(), "default");
        EXPECT_FALSE(app.isExitRequested());
    }
    // The application carries on: a good script still works.
    run("setState('x')");
    EXPECT_EQ(scene->getCurrentState(), "x");
}

TEST(ApplicationScripts, SlideDragboxSlidesTheNamedDragBoxOfTheCurrentScene) {
    ScriptApp app;
    auto scene = std::make_shared<tarn::Scene>(&app);
    app.setScene(scene);
    auto box = std::make_shared<tarn::DragBox>();
    box->setName("box");
    // The offset may run from -1000 to 0, with stops at both ends and in the middle; the box
    // starts at 0.
    box->setRange({-1000, 0}, {0, 0});
    for (float x : {0.0f, -500.0f, -1000.0f}) {
        box->addStop({"", {x, 0.0f}, ""});
    }
    auto plain = std::make_shared<tarn::Node>();
    plain->setName("plain");
    scene->addChild(plain);
    scene->addChild(box);

    // An unknown name and a node that is no drag box are both ignored without a script error.
    for (const char* script : {"slideDragbox('nobody',-1,0)", "slideDragbox('plain',-1,0)"}) {
        const std::string log = run(script);
        EXPECT_EQ(scriptErrorLines(log), 0) << log;
    }
    EXPECT_EQ(scriptErrorLines(run("slideDragbox('box',-1,0)")), 0);
    // The slide runs as an action, so the offset is read only after a one-second update. From 0
    // with direction -1 it must stop at -500 and not run on to -1000.
    tarn::ActionManager::instance()->update(1.0f);
    EXPECT_EQ(box->getOffset(), glm::vec2(-500, 0)) << "the nearest stop to the left";
    run("slideDragbox('box',0,0)");
    tarn::ActionManager::instance()->update(1.0f);
    EXPECT_EQ(box->getOffset(), glm::vec2(-500, 0)) << "no direction, no stop";
}

// A scene that hands the application a new scene while it is popping its own state.
class ReplacingScene : public tarn::Scene {
public:
    using tarn::Scene::Scene;
    // Runs inside popState, while the scene's own method is still on the call stack.
    void onPopState(const std::string&) override {
        application->setScene(std::make_shared<tarn::Scene>(application));
    }
};

TEST(ApplicationScripts, ASceneReplacedByItsOwnScriptFunctionSurvivesTheCall) {
    ScriptApp app;
    auto scene = std::make_shared<ReplacingScene>(&app);
    app.setScene(scene);
    // The application's reference is the last one: unless the script function holds the scene,
    // replacing it from the scene's own hook frees it in mid-call.
    scene.reset();
    // The push leaves the old scene in state x, so reading "default" afterwards shows that the
    // replacement is now current.
    EXPECT_EQ(scriptErrorLines(run("pushAndSetState('x');popState()")), 0);
    ASSERT_NE(app.getScene(), nullptr);
    EXPECT_EQ(app.getScene()->getCurrentState(), "default");
}

// The inner block destroys the first application before any script runs. The second, constructed
// later, must then receive exitApp without being named.
TEST(ApplicationScripts, TheFunctionsFollowTheLatestApplicationAndForgetADestroyedOne) {
    {
        ScriptApp gone;
        gone.setScene(std::make_shared<tarn::Scene>(&gone));
    }
    // Nothing left to act on: no use of the destroyed application.
    EXPECT_EQ(scriptErrorLines(run("exitApp();setState('x')")), 0);

    ScriptApp app;
    run("exitApp()");
    EXPECT_TRUE(app.isExitRequested());
}

} // namespace
