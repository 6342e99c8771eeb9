/*
 * Exercises a user's profile data and resource counters through the shared test fixture. Some
 * tests build a User directly and check its values in memory; others add one through the manager
 * that start() returns, change an amount, and follow it to the "@resources." data source and the
 * saved file. Calling start() again gives a manager that reads that file back, so a test can tell
 * stored state from live state. Change events are counted only after deliver().
 */
#include "services/ProfileFixture.h"

#include "core/DataSource.h"
#include "core/EventManager.h"
#include "core/Value.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using tarn::User;
using tarn::Value;
using tarn_test::ProfileTest;

using UserTest = ProfileTest;

TEST_F(UserTest, ProfileFromNameKeepsNameAndValues) {
    User user("Ann");
    EXPECT_EQ(user.name, "Ann");
    EXPECT_EQ(user.getValue("name"), Value("Ann"));

    EXPECT_TRUE(user.getValue("levelResults").isNil());
    // The read of a missing key above must not have created it; only getOrCreate adds an entry.
    EXPECT_EQ(user.data.keys(), std::vector<std::string>{"name"});
    Value& results = user.getOrCreate("levelResults", Value::DICT);
    EXPECT_EQ(results.getKind(), Value::DICT);
    results.set(Value(3), "1");
    // A second request must find the stored dictionary with its 3, not replace it with an empty
    // one.
    EXPECT_EQ(user.getOrCreate("levelResults", Value::DICT).get("1"), Value(3));

    user.setValue(Value(true), "initialResourcesGiven");
    user.setValue(Value(false), "initialResourcesGiven");
    EXPECT_EQ(user.getValue("initialResourcesGiven"), Value(false));
    user.removeValue("initialResourcesGiven");
    user.removeValue("never there");
    EXPECT_TRUE(user.getValue("initialResourcesGiven").isNil());

    user.setName("Bo");
    EXPECT_EQ(user.name, "Bo");
    EXPECT_EQ(user.getValue("name"), Value("Bo"));
}

TEST_F(UserTest, ProfileFromStoredElementIsADeepCopy) {
    Value stored(Value::DICT);
    stored.set(Value("Cy"), "name");
    // set returns a reference to the stored value, so the chained call puts "moves" inside "save".
    stored.set(Value(Value::DICT), "save").set(Value(12), "moves");
    User user(stored);
    stored.get("save").set(Value(99), "moves");
    EXPECT_EQ(user.name, "Cy");
    EXPECT_EQ(user.getValue("save").get("moves"), Value(12));

    Value nameless(Value::DICT);
    nameless.set(Value(5), "unknown");
    User anonymous(nameless);
    // A missing name reads as an empty string, yet no "name" entry is added to the data.
    EXPECT_EQ(anonymous.name, "");
    EXPECT_EQ(anonymous.getValue("unknown"), Value(5));
    EXPECT_TRUE(anonymous.getValue("name").isNil());
}

TEST_F(UserTest, FirstCounterRequestStoresAndPublishesZero) {
    tarn::UserManager& players = start();
    User user("Di");
    tarn::DataSource* gold = players.getDataSource("@resources.gold");
    int changes = 0;
    // Registered before the counter is first requested, so that the publishing of the initial zero
    // is counted.
    tarn::EventManager::instance().addCallback(gold, typeid(tarn::DataSource::ChangedEvent),
                                               [&changes](tarn::Event*) { ++changes; });

    User::ResourceCounter& counter = user.getResourceCounter("gold");
    // The same address means the counter is kept and reused; this second request must add no
    // change event to the one expected below.
    EXPECT_EQ(&user.getResourceCounter("gold"), &counter);
    EXPECT_EQ(counter.getAmount(), 0);
    EXPECT_EQ(user.getValue("resourceAmounts").get("gold").getKind(), Value::INTEGER);
    EXPECT_EQ(gold->value, Value(0));
    deliver();
    EXPECT_EQ(changes, 1);

    // Publishing an unchanged amount still tells the widgets.
    counter.publish();
    deliver();
    EXPECT_EQ(changes, 2);
}

// What a counter stores is what it reads back, here and from the file, also beyond 32 bits.
TEST_F(UserTest, AmountsKeepAll64Bits) {
    // 4294967301 is 2^32 + 5, so a cut to 32 bits would give 5; 2147483648 is the first value past
    // the signed 32-bit range.
    const int64_t amounts[] = {0,          7,           -2,        2147483647, 2147483648,
                               4294967301, -4294967301, INT64_MAX, INT64_MIN};
    start().addUser("Ed");
    for (int64_t amount : amounts) {
        SCOPED_TRACE(amount);
        // Fetched afresh in every pass, because start() below puts a new manager in place of the
        // one this counter came from.
        User::ResourceCounter& gems = manager->getSelectedUser()->getResourceCounter("gems");
        gems.setAmount(amount);
        EXPECT_EQ(gems.getAmount(), amount);
        EXPECT_EQ(manager->getDataSource("@resources.gems")->value.asLongLong(), amount);
        // Nothing is called to save between setAmount and this check, so setting the amount must
        // itself write the file.
        EXPECT_NE(fileText().find("<integer>" + std::to_string(amount) + "</integer>"), std::string::npos);

        // A new manager reads the file back.
        ASSERT_NE(start().getSelectedUser(), nullptr);
        EXPECT_EQ(manager->getSelectedUser()->getResourceCounter("gems").getAmount(), amount);
    }
}

TEST_F(UserTest, AddAmountTakesNegativeDeltasAndSaves) {
    tarn::UserManager& players = start();
    players.addUser("Flo");
    deliver();
    User::ResourceCounter& undo = players.getSelectedUser()->getResourceCounter("undo");
    undo.setAmount(1);
    // 1 - 3 gives -2: amounts are not held at zero.
    undo.addAmount(-3);
    EXPECT_EQ(undo.getAmount(), -2);
    EXPECT_EQ(players.getDataSource("@resources.undo")->value, Value(-2));
    EXPECT_NE(fileText().find("<key>undo</key>\n        <integer>-2</integer>"), std::string::npos)
        << fileText();
}

// Sums beyond the 64-bit range stop at its ends instead of wrapping round to the other one.
TEST_F(UserTest, AddAmountSaturatesAtTheEndsOfTheRange) {
    struct Case {
        const char* resource;
        int64_t amount;
        int64_t delta;
        int64_t expected;
    };
    // Opposite signs cannot overflow, so INT64_MAX + INT64_MIN must give exactly -1; INT64_MAX - 1
    // + 1 lands on the end without passing it.
    const Case cases[] = {
        {"gold", INT64_MAX - 10, 500, INT64_MAX},    {"gold", INT64_MAX, INT64_MAX, INT64_MAX},
        {"undo", INT64_MAX - 1, 1, INT64_MAX},       {"hammer", INT64_MIN + 2, -3, INT64_MIN},
        {"hammer", INT64_MIN, INT64_MIN, INT64_MIN}, {"gold", INT64_MAX, INT64_MIN, -1},
        {"gold", INT64_MAX - 10, 5, INT64_MAX - 5},
    };
    start().addUser("Gus");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.resource) + " " + std::to_string(c.amount) + " + " +
                     std::to_string(c.delta));
        User::ResourceCounter& counter = manager->getSelectedUser()->getResourceCounter(c.resource);
        // Rows share resources and the profile lasts across passes, so each row sets its own
        // starting amount.
        counter.setAmount(c.amount);
        counter.addAmount(c.delta);
        EXPECT_EQ(counter.getAmount(), c.expected);
        EXPECT_EQ(manager->getDataSource(std::string("@resources.") + c.resource)->value.asLongLong(),
                  c.expected);
        // Must stay last in the pass: start() replaces the manager that counter belongs to.
        EXPECT_EQ(start().getSelectedUser()->getResourceCounter(c.resource).getAmount(), c.expected);
    }
}

TEST_F(UserTest, PublishResourcesPublishesEveryStoredAmount) {
    tarn::UserManager& players = start();
    Value stored(Value::DICT);
    stored.set(Value("Gus"), "name");
    Value& amounts = stored.set(Value(Value::DICT), "resourceAmounts");
    amounts.set(Value(4), "hammer");
    amounts.set(Value(9), "gold");
    // Built only once the amounts are filled in, since the user takes a deep copy.
    User user(stored);
    user.publishResources();
    EXPECT_EQ(players.getDataSource("@resources.hammer")->value, Value(4));
    EXPECT_EQ(players.getDataSource("@resources.gold")->value, Value(9));
    // No counter was requested by name here; both come from the stored amounts.
    EXPECT_EQ(user.counters.size(), 2u);

    User bare("Hal");
    bare.publishResources();
    // With no stored amounts, publishing leaves a dictionary in place of nil.
    EXPECT_EQ(bare.getValue("resourceAmounts").getKind(), Value::DICT);
}

} // namespace
