/*
 * Checks how a node switches between named states, at once or over time, by a direct call or
 * driven by a data source. A switch with a duration runs as an action, so the tests step the
 * shared ActionManager by hand to look at values halfway and at the end. Source changes and
 * presses arrive as events and are felt after a dispatch on the shared EventManager. Both managers
 * outlive a test, so actions and callbacks that refer to its objects have to be removed.
 */
#include "actions/ActionManager.h"
#include "actions/IntervalFunctionAction.h"
#include "core/DataSource.h"
#include "core/Event.h"
#include "core/EventManager.h"
#include "scene/Node.h"
#include "scene/StateSwitchAction.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

namespace {

using tarn::ActionManager;
using tarn::Node;
using tarn::NodeState;
using NodePtr = std::shared_ptr<Node>;

// A parent with one child, both loaded from XML with the states "open" and "closed":
//   parent: open moves it to (100, 40) and shows it; closed hides it and makes it 20×10
//   child:  open turns it to 90°, makes it red, scale 2 and disables it
class NodeStates : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(document.Parse(R"(
            <root x="10" y="20" w="40" h="30" visible="0">
              <state name="open" x="100" y="40" visible="1"/>
              <state name="closed" visible="0" w="20" h="10" color="ffffff80"/>
              <container name="child" x="5">
                <state name="open" angle="90" color="ff0000" scale="2" enabled="0"/>
                <state name="shifted" x="50"/>
              </container>
            </root>)"),
                  tinyxml2::XML_SUCCESS);
        parent = std::make_shared<Node>();
        parent->load(document.RootElement());
        child = parent->getFirstChild();
    }

    // Actions are tied to raw node pointers in a manager that outlives the test, so they go before
    // the fixture releases the nodes.
    void TearDown() override {
        ActionManager::instance()->removeTarget(parent.get());
        ActionManager::instance()->removeTarget(child.get());
    }

    tinyxml2::XMLDocument document;
    NodePtr parent;
    NodePtr child;
};

TEST_F(NodeStates, AtTimeZeroTheWholeSubtreeSwitchesAtOnce) {
    parent->setState("open", 0);
    EXPECT_EQ(parent->getPosition(), glm::vec3(100, 40, 0));
    EXPECT_TRUE(parent->isVisible());
    EXPECT_EQ(child->getAngle(), 90.0f);
    EXPECT_EQ(child->getScale(), glm::vec3(2, 2, 1));
    EXPECT_EQ(child->getColor().value, 0xFFFF0000u);
    EXPECT_FALSE(child->isEnabled());
    EXPECT_EQ(child->getActiveState(), "open");

    // A state the parent lacks still reaches the child, which moves only along x.
    parent->setState("shifted", 0);
    // The parent takes the name even though it has no such state, and keeps the position it got
    // from the open state.
    EXPECT_EQ(parent->getActiveState(), "shifted");
    EXPECT_EQ(child->getPosition(), glm::vec3(50, 0, 0));
    EXPECT_EQ(parent->getPosition(), glm::vec3(100, 40, 0));
}

TEST_F(NodeStates, TheActiveStateNameStopsTheSwitchAndStateStopKeepsItFromTheChildren) {
    child->setState("open", 0);
    // The parent is already in its default state, so the call ends there. Otherwise the child
    // would have switched too.
    parent->setState("default", 0);
    EXPECT_EQ(child->getActiveState(), "open");
    EXPECT_EQ(child->getAngle(), 90.0f);

    parent->setStateStop(true);
    // With the stop set, the parent switches alone. The child has no closed state, but without the
    // stop it would still have taken the name.
    parent->setState("closed", 0);
    EXPECT_FALSE(parent->isVisible());
    EXPECT_EQ(child->getActiveState(), "open");
}

TEST_F(NodeStates, HalfwayThroughAnAnimatedSwitchEveryPropertyIsHalfway) {
    parent->setVisible(false);
    parent->setState("open", 0.5f);
    // A state that shows the node shows it at once; the child is disabled at once.
    EXPECT_TRUE(parent->isVisible());
    EXPECT_FALSE(child->isEnabled());
    EXPECT_EQ(parent->getPosition(), glm::vec3(10, 20, 0));

    // Half of the 0.5 s has passed: x is 10 + 90 / 2 = 55, y is 20 + 20 / 2 = 30, and the green
    // channel falls from 255 to about 127.5. The tolerance of 1 allows for whole-numbered
    // channels.
    ActionManager::instance()->update(0.25f);
    EXPECT_NEAR(parent->getPosition().x, 55.0f, 1e-3f);
    EXPECT_NEAR(parent->getPosition().y, 30.0f, 1e-3f);
    EXPECT_NEAR(child->getAngle(), 45.0f, 1e-3f);
    EXPECT_NEAR(child->getScale().x, 1.5f, 1e-4f);
    EXPECT_EQ(child->getColor().red(), 0xFFu);
    EXPECT_NEAR(static_cast<float>(child->getColor().green()), 127.5f, 1.0f);

    // Sub-steps leave the elapsed time a hair short of 0.5 s after two halves.
    ActionManager::instance()->update(0.3f);
    EXPECT_FLOAT_EQ(parent->getPosition().x, 100.0f);
    EXPECT_FLOAT_EQ(child->getAngle(), 90.0f);
    EXPECT_FALSE(ActionManager::instance()->hasAction(parent.get()));
}

TEST_F(NodeStates, AHidingStateHidesOnlyAtTheEndOfTheSwitch) {
    parent->setVisible(true);
    parent->setStateStop(true);
    // The parent is 40 by 30 and opaque at the start, so halfway its width is (40 + 20) / 2 = 30
    // and its alpha (255 + 128) / 2 = 191.5. The last two of the state's eight colour digits are
    // the alpha.
    parent->setState("closed", 0.5f);
    ActionManager::instance()->update(0.25f);
    EXPECT_TRUE(parent->isVisible());
    EXPECT_NEAR(parent->getSize().x, 30.0f, 1e-3f);
    EXPECT_NEAR(static_cast<float>(parent->getColor().alpha()), 191.5f, 1.0f);
    ActionManager::instance()->update(0.3f);
    EXPECT_FALSE(parent->isVisible());
    EXPECT_EQ(glm::vec2(parent->getSize()), glm::vec2(20, 10));
}

// A panel on its way out is drawn until its switch ends, but from the start a press goes to what lies
// beneath it, as the player sees it come; a switch stopped halfway leaves the panel taking presses.
TEST(NodeLeaving, APanelBeingHiddenPassesPressesToWhatLiesBeneathFromTheStart) {
    tinyxml2::XMLDocument document;
    ASSERT_EQ(document.Parse(R"(
        <root w="100" h="100">
          <container name="beneath" w="100" h="100"/>
          <container name="panel" w="100" h="100">
            <state name="gone" visible="0"/>
            <state name="here" visible="1"/>
          </container>
        </root>)"),
              tinyxml2::XML_SUCCESS);
    auto root = std::make_shared<Node>();
    root->load(document.RootElement());
    NodePtr beneath = root->findChild("beneath", false);
    // The panel comes after its equally large sibling in the tree, so it lies on top and is
    // offered the press first.
    NodePtr panel = root->findChild("panel", false);
    std::string pressed;
    tarn::EventManager& events = tarn::EventManager::instance();
    for (const NodePtr& node : {beneath, panel}) {
        // The callback holds a strong reference to the node and a plain reference to the string,
        // so both sources must be removed at the end of the test.
        events.addCallback(node.get(), typeid(tarn::MouseDownEvent),
                           [&pressed, node](tarn::Event*) { pressed += node->getName() + " "; });
    }
    // Dispatches before reading the string, since the callbacks fill it. A press that reached both
    // nodes would show as two names.
    auto press = [&] {
        pressed.clear();
        root->mouseDown(glm::vec2(50.0f, 50.0f), tarn::BUTTON_LEFT);
        events.dispatch();
        return pressed;
    };
    EXPECT_EQ(press(), "panel ");

    panel->setState("gone", 0.5f);
    ActionManager::instance()->update(0.25f);
    ASSERT_TRUE(panel->isVisible()) << "still drawn halfway";
    EXPECT_EQ(press(), "beneath ");
    ActionManager::instance()->update(0.3f);
    EXPECT_FALSE(panel->isVisible());
    EXPECT_EQ(press(), "beneath ");

    panel->setState("here", 0.5f);
    ActionManager::instance()->update(0.1f);
    EXPECT_EQ(press(), "panel ") << "shown again";
    panel->setState("gone", 0.5f);
    ActionManager::instance()->update(0.1f);
    EXPECT_EQ(press(), "beneath ");
    // Stops the switch before the end at which it would hide the panel, so the panel stays visible
    // and has to take presses again.
    ActionManager::instance()->removeTarget(panel.get());
    ActionManager::instance()->update(0.1f);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(press(), "panel ") << "a switch stopped halfway leaves it taking presses";
    events.removeSource(beneath.get());
    events.removeSource(panel.get());
}

TEST_F(NodeStates, AnAnimatedSwitchStopsTheNodesOtherActions) {
    float lastProgress = -1;
    parent->runAction(new tarn::IntervalFunctionAction(1.0f, [&](Node*, float p) { lastProgress = p; }));
    ActionManager::instance()->update(0.1f);
    const float stoppedAt = lastProgress;
    parent->setState("open", 0.5f);
    ActionManager::instance()->update(0.1f);
    EXPECT_EQ(lastProgress, stoppedAt);
}

TEST_F(NodeStates, TheDefaultStateIsCapturedOnceUnlessForced) {
    parent->captureDefaultState(false);
    parent->setPosition(1, 2);
    parent->captureDefaultState(false);
    EXPECT_EQ(parent->findState("default")->position, glm::vec3(10, 20, 0));
    parent->captureDefaultState(true);
    const NodeState* captured = parent->findState("default");
    EXPECT_EQ(captured->position, glm::vec3(1, 2, 0));
    EXPECT_TRUE(captured->hasPosition && captured->hasSize && captured->hasColor && captured->hasAngle &&
                captured->hasScale && captured->hasVisible && captured->hasEnabled);
    // The one-axis flags stay off because a captured state carries the whole position.
    EXPECT_FALSE(captured->hasX || captured->hasY);
}

struct BindingCase {
    const char* name;
    tarn::Value value;
    std::string expectedState;
};

class NodeStateBinding : public testing::TestWithParam<BindingCase> {};

TEST_P(NodeStateBinding, TheSourcesTextNamesTheState) {
    // The registry of sources is shared, so each case uses a key of its own.
    const std::string key = std::string("state binding ") + GetParam().name;
    tarn::getDataSource(key)->value = GetParam().value;
    auto node = std::make_shared<Node>();
    node->setStateDataSource(key);
    node->enterStage();
    EXPECT_EQ(node->getActiveState(), GetParam().expectedState);
    node->exitStage();
}

// A real is written with six decimals and a true value as 1, so state names have to match that
// text. A nil value gives an empty name.
INSTANTIATE_TEST_SUITE_P(
    Values, NodeStateBinding,
    testing::Values(BindingCase{"Integer", tarn::Value(2), "2"},
                    BindingCase{"Real", tarn::Value(2.0), "2.000000"},
                    BindingCase{"Bool", tarn::Value(true), "1"}, BindingCase{"Nil", tarn::Value(), ""},
                    BindingCase{"AtKeyFromThePlainRegistry", tarn::Value("open"), "open"}),
    [](const testing::TestParamInfo<BindingCase>& info) { return std::string(info.param.name); });

TEST_F(NodeStates, ABoundNodeFollowsItsSourceOnlyWhileOnStage) {
    tarn::DataSource* source = tarn::getDataSource("@panelState");
    source->setValue(tarn::Value("closed"));
    // Delivers the change now, before the node listens, so that the dispatches below carry only
    // later changes.
    tarn::EventManager::instance().dispatch();
    parent->setStateStop(true);
    parent->setStateDataSource("@panelState");
    parent->enterStage();
    EXPECT_EQ(parent->getActiveState(), "closed");
    EXPECT_TRUE(ActionManager::instance()->hasAction(parent.get()));

    source->setValue(tarn::Value("open"));
    EXPECT_EQ(parent->getActiveState(), "closed");
    tarn::EventManager::instance().dispatch();
    EXPECT_EQ(parent->getActiveState(), "open");

    // A change made by the node itself is not echoed back.
    auto* own = new tarn::DataSource::ChangedEvent(source);
    own->origin = parent.get();
    // The value is written directly, because setValue would post a second event without the node
    // as its origin, and the node would follow that one.
    source->value = tarn::Value("closed");
    tarn::EventManager::instance().post(own);
    tarn::EventManager::instance().dispatch();
    EXPECT_EQ(parent->getActiveState(), "open");

    parent->exitStage();
    source->setValue(tarn::Value("shifted"));
    tarn::EventManager::instance().dispatch();
    EXPECT_EQ(parent->getActiveState(), "open");
    // Entering binds the node again and takes the value that was set while it was off stage.
    parent->enterStage();
    EXPECT_EQ(parent->getActiveState(), "shifted");
    parent->exitStage();
}

// Another registration on the node's source (here a unique one for the same event type) deletes the
// node's listener behind its back. The node must neither think it is still bound nor, on leaving the
// stage, take away a listener that is not its own.
TEST_F(NodeStates, ABindingReplacedBehindTheNodeIsMadeAgainAndNothingElseIsRemoved) {
    tarn::EventManager& events = tarn::EventManager::instance();
    tarn::DataSource* source = tarn::getDataSource("replaced binding");
    source->setValue(tarn::Value("closed"));
    parent->setStateStop(true);
    parent->setStateDataSource("replaced binding");
    parent->enterStage();
    ASSERT_EQ(parent->getActiveState(), "closed");

    std::vector<std::string> heard;
    // setCallback replaces what is registered for this source and event type, and the node's
    // listener goes with it.
    events.setCallback(source, typeid(tarn::DataSource::ChangedEvent),
                       [&](tarn::Event*) { heard.push_back("replacement"); });
    events.addCallback(source, typeid(tarn::DataSource::ChangedEvent),
                       [&](tarn::Event*) { heard.push_back("score"); });
    source->setValue(tarn::Value("open"));
    events.dispatch();
    EXPECT_EQ(parent->getActiveState(), "closed") << "the binding is gone";

    // The node has to notice that its old listener is gone; a mere flag saying it is bound would
    // make this call do nothing.
    parent->registerStateDataSourceListener();
    EXPECT_EQ(parent->getActiveState(), "open") << "bound again, to the current value";
    source->setValue(tarn::Value("shifted"));
    events.dispatch();
    EXPECT_EQ(parent->getActiveState(), "shifted");

    heard.clear();
    // Leaving must take away the node's own listener alone, so the two others still hear the next
    // change, in the order they were added.
    parent->exitStage();
    source->setValue(tarn::Value("closed"));
    events.dispatch();
    EXPECT_EQ(heard, (std::vector<std::string>{"replacement", "score"}));
    EXPECT_EQ(parent->getActiveState(), "shifted");
    // The two callbacks write to a local vector, so they are removed before it goes.
    events.removeSource(source);
}

TEST(StateSwitchAction, MovesOnlyTheAxisTheTargetStateHas) {
    auto node = std::make_shared<Node>();
    node->setPosition(10, 10);
    NodeState to;
    to.hasY = true;
    // The x of 99 is a decoy: only hasY is set, so the action must leave x alone. y goes from 10
    // to 30 and is 20 halfway.
    to.position = glm::vec3(99, 30, 0);
    NodeState from(*node);
    node->runAction(new tarn::StateSwitchAction(from, to, 1.0f));
    // Moves x after the switch began; an action that also wrote x would pull it away from 70.
    node->setPosition(70, 10);
    ActionManager::instance()->update(0.5f);
    EXPECT_FLOAT_EQ(node->getPosition().x, 70.0f);
    EXPECT_NEAR(node->getPosition().y, 20.0f, 1e-3f);
    // Half of the action is still to run, so it is removed before the node is freed.
    ActionManager::instance()->removeTarget(node.get());
}

} // namespace
