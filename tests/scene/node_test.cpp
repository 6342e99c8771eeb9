/*
 * Drives nodes by hand through stage, action, event and scheduler calls, then compares what they
 * logged with an exact expected sequence. Key and text calls only queue an event; listeners run
 * later, inside dispatch, so a test can destroy the node in between. The event, scheduler and
 * action managers are reached through instance() and shared between tests, so an entry left behind
 * could reach into a later one. Several cases therefore pin down what becomes of such entries when
 * a node leaves the stage or is destroyed.
 */
#include "actions/ActionManager.h"
#include "actions/IntervalAction.h"
#include "core/Event.h"
#include "core/EventManager.h"
#include "core/Scheduler.h"
#include "scene/Node.h"
#include "scene/Scene.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

namespace {

using tarn::ActionManager;
using tarn::Event;
using tarn::EventManager;
using tarn::Node;
using tarn::Scheduler;

// Writes its hooks and scheduler calls into a log.
class HookNode : public Node {
public:
    explicit HookNode(std::vector<std::string>* log) : log(log) {}

    void onSetup() override { log->push_back("setup"); }
    void onEnterStage() override { log->push_back("enter"); }
    void onAfterEnterStage() override { log->push_back("after enter"); }
    void onExitStage() override { log->push_back("exit"); }
    void onUpdate(float) override { log->push_back("update"); }

    // Borrowed, not owned: the vector has to outlive the node, because hooks write to it for as
    // long as the node is in use.
    std::vector<std::string>* log;
};

TEST(Node, RunsSetUpOnceAndTheStageHooksInOrder) {
    std::vector<std::string> log;
    auto node = std::make_shared<HookNode>(&log);
    node->enterStage();
    EXPECT_TRUE(node->isOnStage());
    // The node is already on stage, so this logs only "after enter"; the setup and enter hooks are
    // not repeated.
    node->enterStage();
    node->render();
    node->exitStage();
    EXPECT_FALSE(node->isOnStage());
    // Setup already ran inside the first enterStage, so neither this explicit call nor the
    // re-entry below logs it again.
    node->setup();
    node->enterStage();
    EXPECT_EQ(log, (std::vector<std::string>{"setup", "enter", "after enter", "after enter", "exit", "enter",
                                             "after enter"}));
}

TEST(Node, RunActionStartsTheActionAndLeavingTheStageRemovesIt) {
    auto node = std::make_shared<Node>();
    auto* action = new tarn::IntervalAction(1.0f);
    // Registers the action at once, although the node is not on stage yet.
    node->runAction(action);
    EXPECT_EQ(action->getTarget(), node);
    EXPECT_TRUE(ActionManager::instance()->hasAction(node.get()));
    node->enterStage();
    node->exitStage();
    EXPECT_FALSE(ActionManager::instance()->hasAction(node.get()));
}

TEST(Node, DestructorUnregistersItsListenersAndItsSchedulerEntry) {
    std::vector<std::string> log;
    auto node = std::make_shared<HookNode>(&log);
    bool delivered = false;
    EventManager::instance().addCallback(node.get(), typeid(tarn::KeyDownEvent),
                                         [&](Event*) { delivered = true; });
    Scheduler::instance().add(node.get());
    // This event is still queued when its source is destroyed on the next line, so dispatch meets
    // an event whose node is gone.
    node->keyDown(tarn::KEY_A);
    node.reset();

    EventManager::instance().dispatch();
    Scheduler::instance().update(0.1f);
    EXPECT_FALSE(delivered);
    EXPECT_TRUE(log.empty());
}

TEST(Node, DestroyedDuringASchedulerPassIsNotCalledInIt) {
    std::vector<std::string> log;
    auto victim = std::make_shared<HookNode>(&log);
    struct Killer : tarn::Scheduleable {
        // Points at the test's own shared_ptr, the sole owner, so resetting it destroys the node
        // in the middle of the scheduler pass.
        std::shared_ptr<HookNode>* victim;
        void onUpdate(float) override { victim->reset(); }
    } kill;
    kill.victim = &victim;
    Scheduler::instance().add(&kill);
    Scheduler::instance().add(victim.get());
    Scheduler::instance().update(0.1f);
    // The scheduler outlives this stack object, so its entry has to go before the test returns.
    Scheduler::instance().remove(&kill);
    EXPECT_TRUE(log.empty());
}

// A click handler that switches screens releases the node whose event it is handling.
TEST(Node, HandlerMayDestroyTheNodeWhoseEventItHandles) {
    auto node = std::make_shared<Node>();
    std::vector<std::string> calls;
    // The 64-character label is too long for the usual small-string buffer and lives on the heap
    // with the closure. Reading it after node.reset() checks that the running callback outlives
    // its own unregistering.
    EventManager::instance().addCallback(node.get(), typeid(tarn::KeyUpEvent),
                                         [&, label = std::string(64, 'h')](Event*) {
                                             node.reset();
                                             calls.push_back(label.substr(0, 1));
                                         });
    // Registered for the same event, but dropped with the node by the first handler, so "later" is
    // missing from the calls.
    EventManager::instance().addCallback(node.get(), typeid(tarn::KeyUpEvent),
                                         [&](Event*) { calls.push_back("later"); });
    node->keyUp(tarn::KEY_ESCAPE);
    EventManager::instance().dispatch();
    EXPECT_EQ(calls, (std::vector<std::string>{"h"}));
}

TEST(Scene, PostsKeysAndTextWithItselfAsSource) {
    auto scene = std::make_shared<tarn::Scene>(nullptr);
    std::vector<std::string> seen;
    EventManager& events = EventManager::instance();
    events.addCallback(scene.get(), typeid(tarn::KeyDownEvent), [&](Event* event) {
        seen.push_back("down " + std::to_string(static_cast<tarn::KeyDownEvent*>(event)->key));
        EXPECT_EQ(event->source, scene.get());
    });
    events.addCallback(scene.get(), typeid(tarn::KeyUpEvent), [&](Event* event) {
        seen.push_back("up " + std::to_string(static_cast<tarn::KeyUpEvent*>(event)->key));
    });
    events.addCallback(scene.get(), typeid(tarn::TextInputEvent), [&](Event* event) {
        seen.push_back("text " + static_cast<tarn::TextInputEvent*>(event)->text);
    });

    // Returns false although a listener is registered for this event.
    EXPECT_FALSE(scene->keyDown(tarn::KEY_UP));
    scene->keyUp(tarn::KEY_UP);
    scene->textInput("z\xC3\xA9");
    // These four calls add nothing to seen.
    scene->pointerDown({1.0f, 2.0f});
    scene->swipe(2);
    scene->onPause();
    scene->onQuit();
    events.dispatch();
    EXPECT_EQ(seen, (std::vector<std::string>{"down 21", "up 21", "text z\xC3\xA9"}));
}

} // namespace
