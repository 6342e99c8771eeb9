/*
 * Checks when a node bound to a named data source is told its value: at once when it binds on the
 * stage, and after that when the event queue is dispatched. A test writes a source, delivers the
 * queue and compares the list a recorder has kept. The queue and the sources are shared by the
 * whole process, so the binding tests put their own test's name into their keys and empty the
 * queue before and after. The routing tests start a player service instead and compare the source
 * a key resolves to with the one its service hands out.
 */
#include "services/ProfileFixture.h"

#include "core/DataSource.h"
#include "core/EventManager.h"
#include "core/Value.h"
#include "scene/DataSourceListener.h"
#include "scene/Node.h"
#include "services/PurchaseManager.h"
#include "services/UserManager.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using tarn::DataSource;
using tarn::DataSourceListener;
using tarn::EventManager;
using tarn::Node;
using tarn::Value;

// A bound node that notes every value it is told.
class Recorder : public virtual Node, public virtual DataSourceListener {
public:
    // Equal values are added again, so the length of the list counts the calls, not the distinct
    // values.
    void onDataChanged(const Value& value) override { told.push_back(value); }
    // Has to be read while the node is bound: the tests keep the id to ask the event manager about
    // it after the node is rebound or freed.
    tarn::RegistrationId registration() const { return changeRegistration; }

    std::vector<Value> told;
};

void deliver() {
    EventManager::instance().dispatch();
}

// Each test binds to sources of its own name, so that nothing of another test's sources matters;
// events left queued by others are delivered first.
class BindingTest : public testing::Test {
protected:
    void SetUp() override { deliver(); }
    // The nodes held by the test body are gone by now, so what is still queued reaches no
    // recorder.
    void TearDown() override { deliver(); }

    // A parent on stage to add bound nodes to.
    std::shared_ptr<Node> stage() {
        auto root = std::make_shared<Node>();
        root->enterStage();
        return root;
    }

    std::string key(const std::string& name) const {
        // The test's name comes first, so the key starts with a letter and is routed to the
        // registry, as in "ADestroyedNodeLeavesNoRegistrationBehind.moves".
        return std::string(testing::UnitTest::GetInstance()->current_test_info()->name()) + "." + name;
    }
};

TEST_F(BindingTest, TellsTheCurrentValueOnEnteringTheStageAndEachChangeAtDelivery) {
    DataSource* score = tarn::getDataSource(key("score"));
    score->setValue(Value(3));
    // Emptied before the node binds, so that the change to 3 is not told on top of the value read
    // on entry.
    deliver();
    auto node = std::make_shared<Recorder>();
    node->setDataSource(key("score"));
    EXPECT_TRUE(node->told.empty()) << "off stage the binding waits";
    EXPECT_FALSE(node->isListening());

    auto root = stage();
    root->addChild(node);
    EXPECT_EQ(node->told, std::vector<Value>{Value(3)});

    score->setValue(Value(4));
    score->setValue(Value(5));
    EXPECT_EQ(node->told.size(), 1u) << "never inside setValue";
    deliver();
    // One call per change, each with the value current at delivery.
    EXPECT_EQ(node->told, (std::vector<Value>{Value(3), Value(5), Value(5)}));
}

TEST_F(BindingTest, LeavingTheStageKeepsTheBindingAndComingBackTellsNothingExtra) {
    DataSource* lives = tarn::getDataSource(key("lives"));
    auto root = stage();
    auto node = std::make_shared<Recorder>();
    node->setDataSource(key("lives"));
    root->addChild(node);
    ASSERT_EQ(node->told.size(), 1u);

    // Leaving does not unregister: the 7 written off stage is still told, which is why the return
    // below has nothing to catch up on.
    node->exitStage();
    lives->setValue(Value(7));
    deliver();
    EXPECT_EQ(node->told, (std::vector<Value>{Value(), Value(7)}));

    node->enterStage();
    EXPECT_EQ(node->told.size(), 2u);
}

TEST_F(BindingTest, ANewKeyUnbindsTheOldSourceAndOnStageBindsTheNewOneAtOnce) {
    DataSource* first = tarn::getDataSource(key("first"));
    DataSource* second = tarn::getDataSource(key("second"));
    second->setValue(Value("two"));
    deliver();
    auto root = stage();
    auto node = std::make_shared<Recorder>();
    node->setDataSource(key("first"));
    root->addChild(node);
    const tarn::RegistrationId old = node->registration();

    node->setDataSource(key("second"));
    EXPECT_FALSE(EventManager::instance().isRegistered(old));
    // The empty value is that of the first source, which nobody had written when the node entered.
    EXPECT_EQ(node->told, (std::vector<Value>{Value(), Value("two")}));
    first->setValue(Value(1));
    second->setValue(Value(2));
    deliver();
    EXPECT_EQ(node->told, (std::vector<Value>{Value(), Value("two"), Value(2)}));

    node->setDataSource("");
    second->setValue(Value(3));
    deliver();
    EXPECT_EQ(node->told.size(), 3u) << "the empty key stays unbound";
    EXPECT_FALSE(node->isListening());
}

TEST_F(BindingTest, AChangeTheNodeWroteItselfIsNotToldBack) {
    DataSource* volume = tarn::getDataSource(key("volume"));
    auto root = stage();
    auto node = std::make_shared<Recorder>();
    auto other = std::make_shared<Recorder>();
    node->setDataSource(key("volume"));
    other->setDataSource(key("volume"));
    root->addChild(node);
    root->addChild(other);

    // Written straight to the field, so that the one change event is the one posted below, which
    // carries the origin.
    volume->value = Value(0.5);
    auto* own = new DataSource::ChangedEvent(volume);
    own->origin = node.get();
    EventManager::instance().post(own);
    deliver();
    EXPECT_EQ(node->told, std::vector<Value>{Value()});
    EXPECT_EQ(other->told, (std::vector<Value>{Value(), Value(0.5)}));
}

TEST_F(BindingTest, ADestroyedNodeLeavesNoRegistrationBehind) {
    DataSource* moves = tarn::getDataSource(key("moves"));
    auto root = stage();
    auto node = std::make_shared<Recorder>();
    node->setDataSource(key("moves"));
    root->addChild(node);
    const tarn::RegistrationId registration = node->registration();
    ASSERT_TRUE(EventManager::instance().isRegistered(registration));

    root->removeChild(node);
    // Drops the last reference. A callback left behind would run on freed memory at the delivery
    // below.
    node.reset();
    EXPECT_FALSE(EventManager::instance().isRegistered(registration));
    moves->setValue(Value(1));
    deliver();
}

// Keys starting with "@" belong to the players, "$" to the store, every other to the registry; the
// whole key goes to the service.
class KeyRoutingTest : public tarn_test::ProfileTest {};

TEST_F(KeyRoutingTest, TheFirstCharacterChoosesTheService) {
    tarn::UserManager& players = start();
    // The odd cases are an "@" that is not in first place and a key with no first character: both
    // go to the registry.
    struct Case {
        const char* key;
        std::function<DataSource*()> expected;
    } cases[] = {
        {"@resources.gold", [&] { return players.getDataSource("@resources.gold"); }},
        {"$products.gold_small.price",
         [] { return tarn::PurchaseManager::instance()->getDataSource("$products.gold_small.price"); }},
        {"score", [] { return tarn::getDataSource("score"); }},
        {"resources.gold@", [] { return tarn::getDataSource("resources.gold@"); }},
        {"", [] { return tarn::getDataSource(""); }},
    };
    for (const Case& routing : cases) {
        auto node = std::make_shared<Recorder>();
        node->setDataSource(routing.key);
        EXPECT_EQ(node->resolveSource(), routing.expected()) << routing.key;
    }
    // The two services hold different sources under the same key; otherwise the first case would
    // pass whichever way it was routed.
    EXPECT_NE(players.getDataSource("@resources.gold"), tarn::getDataSource("@resources.gold"));
}

// A player service's source may go away with its manager; the node binds to the new one when it next
// enters the stage instead of believing it is still bound.
TEST_F(KeyRoutingTest, ABindingWhoseSourceWentAwayIsMadeAgainAtTheNextEntry) {
    start().addUser("first");
    auto root = std::make_shared<Node>();
    root->enterStage();
    auto node = std::make_shared<Recorder>();
    node->setDataSource("@users.selected_user_name");
    root->addChild(node);
    ASSERT_EQ(node->told.back(), Value("first"));

    root->exitStage();
    tarn::UserManager& next = start();
    next.addUser("second");
    // Delivered while the node is off stage, so "second" can only come from the entry below.
    deliver();
    root->enterStage();
    EXPECT_TRUE(node->isListening());
    EXPECT_EQ(node->told.back(), Value("second"));
}

} // namespace
