/*
 * Tests DataSource, a value that tells listeners about its changes. setValue() stores the new
 * value at once but only queues a ChangedEvent; EventManager delivers it at the next dispatch(),
 * so a listener reads the value the source has by then. The queue and the registry behind
 * getDataSource() are shared by the whole process, which is why the fixture empties the queue
 * before each test.
 */
#include "core/DataSource.h"

#include "core/EventManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using tarn::DataSource;
using tarn::EventManager;
using tarn::Value;

class DataSourceTest : public testing::Test {
protected:
    // Delivers what earlier tests left queued, so that it can't turn up in the middle of this one.
    void SetUp() override { EventManager::instance().dispatch(); }

    // Records the value each delivery reads, and that the event came from the source without origin.
    void observe(DataSource* source, std::vector<std::string>& seen) {
        // The handler keeps a reference to seen, so that vector must outlive the last dispatch
        // that can reach the source.
        EventManager::instance().addCallback(source, typeid(DataSource::ChangedEvent),
                                             [source, &seen](tarn::Event* e) {
                                                 auto* changed = dynamic_cast<DataSource::ChangedEvent*>(e);
                                                 // A failed ASSERT leaves only this lambda, which
                                                 // keeps the null pointer from being used below; the
                                                 // test itself goes on.
                                                 ASSERT_NE(changed, nullptr);
                                                 EXPECT_EQ(changed->source, source);
                                                 EXPECT_EQ(changed->origin, nullptr);
                                                 seen.push_back(source->value.toString());
                                             });
    }
};

TEST_F(DataSourceTest, RegistryGivesOneSourcePerNameMadeNil) {
    DataSource* score = tarn::getDataSource("test.score");
    EXPECT_TRUE(score->value.isNil());
    EXPECT_EQ(tarn::getDataSource("test.score"), score);
    EXPECT_NE(tarn::getDataSource("test.Score"), score);
    score->setValue(Value(10));
    EXPECT_EQ(tarn::getDataSource("test.score")->value, Value(10));

    // Prefixes mean nothing to the registry: this is a plain source, not the player's setting.
    DataSource* setting = tarn::getDataSource("@settings.music_volume");
    EXPECT_TRUE(setting->value.isNil());
    EXPECT_EQ(tarn::getDataSource("@settings.music_volume"), setting);

    // Many later entries never move the first one.
    for (int i = 0; i < 1000; ++i) {
        tarn::getDataSource("test.filler." + std::to_string(i));
    }
    EXPECT_EQ(tarn::getDataSource("test.score"), score);
    EventManager::instance().dispatch();
}

TEST_F(DataSourceTest, ChangesAreDeliveredLaterAndReadTheCurrentValue) {
    DataSource source;
    std::vector<std::string> first, second;
    observe(&source, first);
    observe(&source, second);

    source.setValue(Value("a"));
    EXPECT_EQ(source.value, Value("a"));
    EXPECT_TRUE(first.empty()) << "nothing is delivered inside setValue";
    source.setValue(Value("b"));
    EventManager::instance().dispatch();
    // Two events were queued, and both deliveries read the later value: "b", "b" and not "a", "b".
    EXPECT_EQ(first, (std::vector<std::string>{"b", "b"}));
    EXPECT_EQ(second, (std::vector<std::string>{"b", "b"}));

    // The same value again still notifies, once per listener.
    source.setValue(Value("b"));
    EventManager::instance().dispatch();
    EXPECT_EQ(first.size(), 3u);
    EXPECT_EQ(second.size(), 3u);

    source.postChanged();
    EventManager::instance().dispatch();
    EXPECT_EQ(first.size(), 4u);
}

TEST_F(DataSourceTest, ListenerAddedBeforeDeliveryStillHearsTheChange) {
    DataSource source;
    source.setValue(Value(1));
    std::vector<std::string> seen;
    observe(&source, seen);
    // Listeners are looked up at delivery, not at posting, so one registered in between is still
    // called.
    EventManager::instance().dispatch();
    EXPECT_EQ(seen, std::vector<std::string>{"1"});
}

TEST_F(DataSourceTest, SetValueCopiesDeeply) {
    DataSource source;
    Value dict(Value::DICT);
    dict.set(Value(1), "gold");
    source.setValue(dict);
    dict.set(Value(2), "gold");
    EXPECT_EQ(source.value.get("gold"), Value(1));
    // A value taken from the source itself.
    source.setValue(source.value.get("gold"));
    // The argument came out of the dictionary that it replaces, so it has to survive the end of
    // that dictionary.
    EXPECT_EQ(source.value, Value(1));
    EventManager::instance().dispatch();
}

TEST_F(DataSourceTest, DestroyedSourceWithQueuedChangesReachesNobody) {
    std::vector<std::string> seen;
    auto source = std::make_unique<DataSource>();
    observe(source.get(), seen);
    source->setValue(Value(1));
    source->setValue(Value(2));
    // Both events are still queued when their source dies; the dispatch below has to pass over
    // them without calling the listener.
    source.reset();
    EventManager::instance().dispatch();
    EXPECT_TRUE(seen.empty());
}

TEST_F(DataSourceTest, ListenerThatSetsTheValueAgainIsCalledInTheSamePass) {
    DataSource source;
    std::vector<std::string> seen;
    EventManager::instance().addCallback(&source, typeid(DataSource::ChangedEvent), [&](tarn::Event*) {
        seen.push_back(source.value.toString());
        // Each value below 3 queues another event while dispatch() is running: 1 sets 2, 2 sets 3,
        // and 3 ends the chain.
        if (source.value.asInt() < 3) {
            source.setValue(Value(source.value.asInt() + 1));
        }
    });
    source.setValue(Value(1));
    EventManager::instance().dispatch();
    EXPECT_EQ(seen, (std::vector<std::string>{"1", "2", "3"}));
}

} // namespace
