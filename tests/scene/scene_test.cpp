/*
 * Exercises a scene's state stack, file reloading, key, text and pointer routing, dragging and
 * size. In the shared fixture two kinds of entry meet in one log: node overrides write during the
 * input call itself, while events posted by the scene write only once the queue is dispatched.
 * Expected logs therefore list direct calls before posted ones, whatever the order of the input.
 * The event manager, action manager and XML cache are process-wide, so tests remove or clear what
 * could reach the next one.
 */
#include "actions/ActionManager.h"
#include "actions/IntervalAction.h"
#include "actions/RepeatAction.h"
#include "core/Application.h"
#include "core/Event.h"
#include "core/EventManager.h"
#include "core/TempFolder.h"
#include "scene/ResourceCache.h"
#include "scene/Scene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <new>
#include <sstream>
#include <string>
#include <vector>

namespace {

using tarn::ActionManager;
using tarn::Event;
using tarn::EventManager;
using tarn::Node;
using tarn::Scene;
using NodePtr = std::shared_ptr<Node>;
using Log = std::vector<std::string>;

// A stream prints whole floats without decimals, so the expected logs can say (10,10);
// std::to_string would give 10.000000.
std::string pointText(const glm::vec2& point) {
    std::ostringstream text;
    text << "(" << point.x << "," << point.y << ")";
    return text.str();
}

// A scene that notes its pop hook.
class RecordingScene : public Scene {
public:
    // A scene without an application has size zero, so it gets an area here for pointer tests to
    // press in.
    RecordingScene() : Scene(nullptr) { setSize({200, 200}); }
    // The name passed in is that of the state being left. It goes to the scene's own log, which is
    // separate from the fixture's.
    void onPopState(const std::string& name) override { log.push_back("pop " + name); }
    Log log;
};

// Notes the input calls and focus hooks it receives in a shared log; answers key presses with true.
class InputNode : public Node {
public:
    // The log is borrowed, not owned, and has to outlive every call made on the node.
    InputNode(const std::string& label, Log* log) : log(log) {
        setName(label);
        setSize({20, 20});
    }
    bool keyDown(int key) override {
        log->push_back(getName() + " keyDown " + std::to_string(key));
        return true;
    }
    void keyUp(int key) override { log->push_back(getName() + " keyUp " + std::to_string(key)); }
    void textInput(const std::string& text) override { log->push_back(getName() + " text " + text); }
    void mouseDown(const glm::vec2& point, tarn::eButtonName button) override {
        log->push_back(getName() + " down " + pointText(point));
        // The hook runs before the base class handles the press, so a test can drop the scene
        // while the routing is still under way.
        if (onPress) {
            onPress();
        }
        Node::mouseDown(point, button);
    }
    void mouseMove(const glm::vec2& point, tarn::eButtonName) override {
        log->push_back(getName() + " move " + pointText(point));
    }
    void onTextInputFocus() override { log->push_back(getName() + " focus"); }
    void onTextInputBlur() override { log->push_back(getName() + " blur"); }
    void onDragStart() override { log->push_back(getName() + " dragStart"); }
    void onDragCancel() override { log->push_back(getName() + " dragCancel"); }

    Log* log;
    std::function<void()> onPress;
};

class SceneTest : public testing::Test {
protected:
    // The callbacks are registered for the scene as sender, so events posted by its child nodes do
    // not appear in the log.
    void SetUp() override {
        scene = std::make_shared<RecordingScene>();
        EventManager& events = EventManager::instance();
        // The registration selects the event type, which is what makes the static_cast in each
        // callback valid.
        events.addCallback(scene.get(), typeid(tarn::KeyDownEvent), [this](Event* event) {
            log.push_back("scene posted keyDown " + std::to_string(static_cast<tarn::KeyEvent*>(event)->key));
        });
        events.addCallback(scene.get(), typeid(tarn::KeyUpEvent), [this](Event* event) {
            log.push_back("scene posted keyUp " + std::to_string(static_cast<tarn::KeyEvent*>(event)->key));
        });
        events.addCallback(scene.get(), typeid(tarn::TextInputEvent), [this](Event* event) {
            log.push_back("scene posted text " + static_cast<tarn::TextInputEvent*>(event)->text);
        });
        events.addCallback(scene.get(), typeid(tarn::MouseDownEvent), [this](Event* event) {
            log.push_back("scene posted down " + pointText(static_cast<tarn::MouseEvent*>(event)->position));
        });
    }

    void TearDown() override {
        // The scene may already be gone, as one test releases it in a handler. Otherwise its state
        // transition could still be running in the shared action manager.
        if (scene) {
            ActionManager::instance()->removeTarget(scene.get());
        }
    }

    // Dispatching first lets the posted events add their entries before the log is taken. A
    // moved-from vector has no specified content, so the clear makes sure the next call starts
    // from nothing.
    Log delivered() {
        EventManager::instance().dispatch();
        Log result = std::move(log);
        log.clear();
        return result;
    }

    std::shared_ptr<RecordingScene> scene;
    Log log;
};

TEST_F(SceneTest, StartsInTheDefaultStateWithAnEmptyStack) {
    auto fresh = std::make_shared<Scene>(nullptr);
    EXPECT_EQ(fresh->getCurrentState(), "default");
    EXPECT_TRUE(fresh->getStateStack().empty());
    EXPECT_EQ(fresh->getParent(), nullptr);
}

TEST_F(SceneTest, PushSetAndPopReturnToThePushedStateOverHalfASecond) {
    scene->load("tests/fixtures/scene/screen.sg.xml");
    scene->enterStage();
    NodePtr panel = scene->findNode("panel");
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(scene->findNode("button"), panel->getFirstChild());

    // The push saves the name of the current state, so it has to come before the switch to the one
    // that will be popped.
    scene->pushState();
    scene->setState("popup");
    // The switch takes half a second; 0.6 runs past its end, so the position is the final 50 and
    // not a point on the way.
    ActionManager::instance()->update(0.6f);
    EXPECT_FLOAT_EQ(scene->getPosition().x, 50.0f);
    EXPECT_FALSE(panel->isVisible());

    // The state's name and the stack change at once, while the position travels back over the next
    // half second.
    scene->popState();
    EXPECT_EQ(scene->log, Log{"pop popup"});
    EXPECT_EQ(scene->getCurrentState(), "default");
    EXPECT_TRUE(scene->getStateStack().empty());
    // A quarter of a second is half of the way from 50 back to 0, hence 25.
    ActionManager::instance()->update(0.25f);
    EXPECT_NEAR(scene->getPosition().x, 25.0f, 1e-3f);
    // The panel's default state shows it at the start of the switch back.
    EXPECT_TRUE(panel->isVisible());

    // With an empty stack a pop does nothing, and the hook is not called again.
    scene->popState();
    EXPECT_EQ(scene->log, Log{"pop popup"});

    scene->setState("", 0);
    scene->pushState();
    EXPECT_TRUE(scene->getStateStack().empty());
}

TEST_F(SceneTest, ReloadReadsTheFileAgainAndKeepsTheStates) {
    // Before any file has been loaded there is nothing to read again, and the scene stays without
    // children.
    scene->reload();
    EXPECT_TRUE(scene->getChildren().empty());
    scene->load("tests/fixtures/scene/screen.sg.xml");
    scene->enterStage();
    scene->pushState();
    scene->setState("popup", 0);
    // The children are removed by hand, so the button found below can only have come from reading
    // the file again.
    scene->removeAllChildren();
    scene->reload();
    EXPECT_NE(scene->findNode("button"), nullptr);
    EXPECT_TRUE(scene->findNode("panel")->isOnStage());
    EXPECT_EQ(scene->getCurrentState(), "popup");
    EXPECT_EQ(scene->getStateStack(), std::vector<std::string>{"default"});
    EXPECT_EQ(scene->getScenePath(), "tests/fixtures/scene/screen.sg.xml");
}

// A release that switches screens leaves the old screen's press queued; the next screen's button is
// built where the old one lay (storage the test owns, so the address is reused whatever the allocator
// does) and must not receive that press.
TEST_F(SceneTest, APressQueuedOnAReplacedScreenNeverReachesTheNextScreensButton) {
    // The alignment is needed because a plain byte array gives no promise that a Node may be built
    // in it.
    alignas(Node) unsigned char storage[sizeof(Node)];
    auto buttonAt = [&storage] {
        // The deleter only runs the destructor: the memory is the array above and must not be
        // freed.
        auto button = std::shared_ptr<Node>(new (storage) Node, [](Node* node) { node->~Node(); });
        button->setSize({50, 50});
        return button;
    };
    auto oldScreen = std::make_shared<RecordingScene>();
    NodePtr oldButton = buttonAt();
    oldScreen->addChild(oldButton);
    EventManager::instance().addCallback(oldButton.get(), typeid(tarn::MouseDownEvent),
                                         [this](Event*) { log.push_back("old button pressed"); });
    // The press is queued but not dispatched, so it is still waiting when its button is destroyed.
    oldScreen->pointerDown({10, 10});
    // The old screen owns the button as well, so both pointers have to go before the node is
    // destroyed and its storage can be used again.
    oldButton.reset();
    oldScreen.reset();

    auto newScreen = std::make_shared<RecordingScene>();
    NodePtr newButton = buttonAt();
    newScreen->addChild(newButton);
    // The new button listens at the same address for the same event type before the queue runs. A
    // queue that matched by address alone would hand it the old press.
    EventManager::instance().addCallback(newButton.get(), typeid(tarn::MouseDownEvent),
                                         [this](Event*) { log.push_back("new button pressed"); });
    EXPECT_EQ(delivered(), Log{});
    // A press of its own does arrive, so the silence before was not due to a callback that never
    // works.
    newScreen->pointerDown({10, 10});
    EXPECT_EQ(delivered(), Log{"new button pressed"});
}

TEST_F(SceneTest, ReloadForgetsTheStatesAndTheDefaultOfTheFileItReadBefore) {
    tarn_test::TempFolder folder;
    const std::string path = folder.file("reloaded.sg.xml");
    tarn_test::writeBytes(path, R"(<scene><state name="popup" x="50"/><container name="panel"/></scene>)");
    tarn::ResourceCache::instance().clearXmlCache();
    scene->load(path);
    scene->enterStage();
    scene->setState("popup", 0);
    ASSERT_EQ(scene->getPosition().x, 50.0f);

    tarn_test::writeBytes(path, R"(<scene x="20"><container name="panel"/></scene>)");
    // Without clearing the cache the reload could be served the document parsed from the first
    // text.
    tarn::ResourceCache::instance().clearXmlCache();
    scene->reload();
    // The second text has no popup state, so the one read before must be gone. The new default
    // holds x 20, neither the first file's starting position nor the 50 that popup had set.
    EXPECT_EQ(scene->findState("popup"), nullptr);
    const tarn::NodeState* captured = scene->findState("default");
    ASSERT_NE(captured, nullptr);
    EXPECT_EQ(captured->position.x, 20.0f) << "captured afresh on entering again";
    // The name of the current state survives the reload even though no state of that name exists
    // any more.
    EXPECT_EQ(scene->getCurrentState(), "popup");
    tarn::ResourceCache::instance().clearXmlCache();
}

// The ways the engine empties a scene that is on stage to read its file again. The old nodes leave the
// stage first: a repeating action would otherwise keep its node alive and animated for ever.
struct Discard {
    // The name becomes the last part of the test's name, so it may hold only letters, digits and
    // underscores.
    const char* name;
    std::function<void(Scene&)> discard;
};

class SceneDiscardTest : public SceneTest, public testing::WithParamInterface<Discard> {};

TEST_P(SceneDiscardTest, TheOldNodesLeaveTheStageAndTheirRepeatingActionsGo) {
    scene->load("tests/fixtures/scene/screen.sg.xml");
    scene->enterStage();
    NodePtr button = scene->findNode("button");
    button->runAction(new tarn::RepeatAction(new tarn::IntervalAction(1.0f)));
    // The weak pointer watches without owning. Once the test's own pointer is reset, only the tree
    // and the running action can keep the button alive.
    std::weak_ptr<Node> watch = button;
    button.reset();

    GetParam().discard(*scene);
    // This fails if either the tree or the action manager still holds the old node.
    EXPECT_TRUE(watch.expired());
    NodePtr reloaded = scene->findNode("button");
    ASSERT_NE(reloaded, nullptr);
    EXPECT_TRUE(reloaded->isOnStage());
}

INSTANTIATE_TEST_SUITE_P(
    Discards, SceneDiscardTest,
    testing::Values(Discard{"Reload", [](Scene& scene) { scene.reload(); }},
                    Discard{"LoadFromFile",
                            [](Scene& scene) { scene.loadFromFile("tests/fixtures/scene/screen.sg.xml"); }}),
    [](const testing::TestParamInfo<Discard>& info) { return std::string(info.param.name); });

// A pressed key goes to the capture node, else to the text input node, else it is posted. A
// release skips the text input node, so the one for key 31 is posted although its press was taken.
TEST_F(SceneTest, KeysGoToTheCaptureThenTheTextInputNodeTextOnlyToTheTextInputNode) {
    auto capture = std::make_shared<InputNode>("capture", &log);
    auto input = std::make_shared<InputNode>("input", &log);
    EXPECT_FALSE(scene->keyDown(tarn::KEY_A));
    scene->keyUp(tarn::KEY_A);
    scene->textInput("a");
    scene->setTextInput(input);
    EXPECT_TRUE(scene->keyDown(tarn::KEY_S));
    scene->keyUp(tarn::KEY_S);
    scene->textInput("b");
    scene->captureInput(capture);
    EXPECT_TRUE(scene->keyDown(tarn::KEY_D));
    scene->keyUp(tarn::KEY_D);
    scene->textInput("c");
    // The swipe leaves no entry in the log, with both a capture and a text input node set.
    scene->swipe(1);
    EXPECT_EQ(delivered(), (Log{"input focus", "input keyDown 31", "input text b", "capture keyDown 32",
                                "capture keyUp 32", "input text c", "scene posted keyDown 30",
                                "scene posted keyUp 30", "scene posted text a", "scene posted keyUp 31"}));

    // Gone nodes hold nothing: input takes the next route.
    capture.reset();
    input.reset();
    EXPECT_FALSE(scene->keyDown(tarn::KEY_F));
    scene->textInput("d");
    EXPECT_EQ(delivered(), (Log{"scene posted keyDown 33", "scene posted text d"}));
}

// Forwarding to itself would call the same method without end, so the scene has to treat this as
// having no receiver: it posts, and keyDown answers false.
TEST_F(SceneTest, TheSceneAsItsOwnCaptureOrTextInputNodePostsItsKeys) {
    scene->captureInput(scene);
    scene->setTextInput(scene);
    EXPECT_FALSE(scene->keyDown(tarn::KEY_A));
    scene->keyUp(tarn::KEY_A);
    scene->textInput("a");
    EXPECT_EQ(delivered(), (Log{"scene posted keyDown 30", "scene posted keyUp 30", "scene posted text a"}));
}

TEST_F(SceneTest, TextInputFocusMovesWithBlurAndFocus) {
    auto first = std::make_shared<InputNode>("first", &log);
    auto second = std::make_shared<InputNode>("second", &log);
    scene->setTextInput(first);
    // Setting the node that already has the focus blurs it and focuses it again, which accounts
    // for the second pair of entries.
    scene->setTextInput(first);
    scene->setTextInput(second);
    // The first node no longer has the focus, so this is ignored and the second one keeps it.
    scene->unsetTextInput(first);
    EXPECT_EQ(scene->getTextInputNode(), second);
    scene->unsetTextInput(second);
    EXPECT_EQ(scene->getTextInputNode(), nullptr);
    scene->setTextInput(nullptr);
    EXPECT_EQ(log,
              (Log{"first focus", "first blur", "first focus", "first blur", "second focus", "second blur"}));
}

TEST_F(SceneTest, ACaptureNodeGetsPointsInItsParentsSpace) {
    auto parent = std::make_shared<Node>();
    // The parent's offset is subtracted and the rest divided by its scale: (120,90) gives (20/2,
    // 40/4), which is (10,10), and (100,50) gives (0,0).
    parent->setPosition(100, 50);
    parent->setScale({2, 4});
    auto capture = std::make_shared<InputNode>("capture", &log);
    parent->addChild(capture);
    scene->addChild(parent);
    scene->captureInput(capture);
    // Releasing a node that is not the capture leaves the capture as it is.
    scene->releaseInput(std::make_shared<Node>());
    scene->pointerDown({120, 90});
    scene->pointerMove({100, 50});
    EXPECT_EQ(log, (Log{"capture down (10,10)", "capture move (0,0)"}));
    log.clear();

    // An ancestor at scale 0 (a pop-up growing from nothing) passes the point on unchanged.
    parent->setScale({0, 0});
    scene->pointerMove({7, 8});
    EXPECT_EQ(log, (Log{"capture move (7,8)"}));
    log.clear();

    // Without a parent the point is the scene's.
    parent->removeChild(capture);
    scene->pointerMove({3, 4});
    EXPECT_EQ(log, (Log{"capture move (3,4)"}));
    log.clear();

    scene->releaseInput(capture.get());
    EXPECT_EQ(scene->getCaptureNode(), nullptr);
    scene->captureInput(capture);
    // With its last owner gone the capture lapses without a release, and the next press takes the
    // ordinary route to the scene.
    capture.reset();
    scene->render();
    scene->pointerDown({5, 6});
    EXPECT_EQ(delivered(), (Log{"scene posted down (5,6)"}));
}

TEST_F(SceneTest, ADropThatNobodyTakesPutsTheNodeBack) {
    auto holder = std::make_shared<Node>();
    holder->setPosition(30, 40);
    scene->addChild(holder);
    auto dragged = std::make_shared<InputNode>("dragged", &log);
    dragged->setPosition(5, 5);
    holder->addChild(dragged);
    // The dragged node starts as the first child, so finding it last afterwards shows that it is
    // put back at the end and not at its old index.
    holder->addChild(std::make_shared<Node>());

    // For the drag the node moves under the scene and keeps its place on screen: 30+5 and 40+5
    // give (35,45). A move then sets its position to the pointer itself.
    scene->startDrag(dragged);
    EXPECT_EQ(dragged->getParent(), scene);
    EXPECT_EQ(dragged->getPosition(), glm::vec3(35, 45, 0));
    scene->pointerMove({60, 70});
    EXPECT_EQ(dragged->getPosition(), glm::vec3(60, 70, 0));
    scene->pointerUp({60, 70});
    EXPECT_EQ(dragged->getParent(), holder);
    EXPECT_EQ(holder->getLastChild(), dragged);
    EXPECT_EQ(dragged->getPosition(), glm::vec3(5, 5, 0));
    EXPECT_EQ(scene->getDragNode(), nullptr);
    EXPECT_EQ(log, (Log{"dragged dragStart", "dragged dragCancel"}));
}

// Takes every dropped node as its own child.
class Bin : public Node {
public:
    bool onDrop(const NodePtr& dragged, const glm::vec2&) override {
        // The node is taken over before the answer is given; true tells the scene not to put it
        // back.
        addChild(dragged);
        return true;
    }
};

TEST_F(SceneTest, AnAcceptedDropKeepsTheNewParent) {
    auto bin = std::make_shared<Bin>();
    bin->setSize({50, 50});
    scene->addChild(bin);
    auto dragged = std::make_shared<InputNode>("dragged", &log);
    scene->addChild(dragged);
    scene->render();
    scene->startDrag(dragged);
    // The bin covers 50 x 50 from the origin, so the pointer at (10,10) is released over it.
    scene->pointerMove({10, 10});
    scene->pointerUp({10, 10});
    EXPECT_EQ(dragged->getParent(), bin);
    EXPECT_EQ(scene->getChildren(), std::vector<NodePtr>{bin});
}

TEST_F(SceneTest, AHandlerMayReplaceTheSceneWhileItsInputIsRouted) {
    // Together with the fixture's member this makes two owners, and the press handler drops both.
    std::shared_ptr<Scene> current = scene;
    auto button = std::make_shared<InputNode>("button", &log);
    button->onPress = [&] {
        current.reset();
        scene.reset();
    };
    current->addChild(button);
    current->render();
    std::weak_ptr<Scene> watch = current;
    // The scene loses its last outside owner in the middle of this call, so the routing has to
    // keep it alive until it returns, and let go of it then.
    current->pointerDown({5, 5});
    EXPECT_TRUE(watch.expired());
}

// The scene's own routing never reaches a screen's override of the node's press.
class OverridingScene : public Scene {
public:
    OverridingScene() : Scene(nullptr) { setSize({10, 10}); }
    // The base class is not called, so a press that ended up here would set the flag and post
    // nothing.
    void mouseDown(const glm::vec2&, tarn::eButtonName) override { overridden = true; }
    bool overridden = false;
};

TEST(SceneRouting, PointerInputUsesTheNodesRoutingNotTheScenesOverride) {
    auto scene = std::make_shared<OverridingScene>();
    bool posted = false;
    EventManager::instance().addCallback(scene.get(), typeid(tarn::MouseDownEvent),
                                         [&](Event*) { posted = true; });
    // The point lies inside the 10 x 10 scene, which has no children, so the scene itself is the
    // node that is pressed.
    scene->pointerDown({1, 1});
    EventManager::instance().dispatch();
    EXPECT_TRUE(posted);
    EXPECT_FALSE(scene->overridden);
}

// An application that only answers its design size.
class SizedApp : public tarn::Application {
public:
    explicit SizedApp(glm::vec2 size) : size(size) {}
    glm::vec2 designSize() override { return size; }
    void setup() override {}

private:
    glm::vec2 size;
};

TEST(SceneSize, TakesItsApplicationsDesignSizeAtTheOrigin) {
    for (glm::vec2 design : {glm::vec2(1920.0f, 1080.0f), glm::vec2(768.0f, 1024.0f)}) {
        SCOPED_TRACE(testing::Message() << design.x << " x " << design.y);
        // The application is declared before the scene that is given its address, so it is
        // destroyed after it.
        SizedApp app(design);
        auto scene = std::make_shared<Scene>(&app);
        EXPECT_EQ(glm::vec2(scene->getSize()), design);
        EXPECT_EQ(glm::vec2(scene->getPosition()), glm::vec2(0.0f));
        // A point of the design area is in the scene: scene coordinates are design coordinates.
        EXPECT_TRUE(scene->hitTest(design - glm::vec2(1.0f)));
    }
    EXPECT_EQ(glm::vec2(std::make_shared<Scene>(nullptr)->getSize()), glm::vec2(0.0f)) << "no application";
}

} // namespace
