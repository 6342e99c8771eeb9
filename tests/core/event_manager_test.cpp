/*
 * Pins down how EventManager delivers events: posting only queues them, and dispatch() hands them
 * to the listeners registered for that source and exact event type until the queue is empty. The
 * tests look at the order of delivery, at handlers that change the registrations while an event is
 * being delivered, and at queued events whose source is gone. The manager is one object for the
 * whole process and owns both posted events and registered listeners, so the shared fixture
 * removes its sources and drains the queue after each test.
 */
#include "core/Event.h"
#include "core/EventListener.h"
#include "core/EventManager.h"
#include "core/EventSource.h"
#include "core/Keys.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <typeinfo>
#include <vector>

namespace {

using tarn::Event;
using tarn::EventListener;
using tarn::EventManager;
using tarn::EventSource;
using tarn::KeyDownEvent;

// Counts its destructions, to see that the manager deletes what it owns.
class TrackedEvent : public Event {
public:
    TrackedEvent(EventSource* source, int* destroyed) : Event(source), destroyed(destroyed) {}
    ~TrackedEvent() override { ++*destroyed; }

private:
    // The counter belongs to the test and must still exist when the manager deletes the event.
    int* destroyed;
};

// Gives each test two sources and a shared list of calls, so that the order in which handlers ran
// can be compared as one list of names.
class EventManagerTest : public testing::Test {
protected:
    EventManager& manager = EventManager::instance();
    EventSource first;
    EventSource second;
    std::vector<std::string> calls;

    // Makes a handler that notes its name in calls. The name is copied into it, but the list is
    // reached through this, so the handler must not run once the fixture is gone.
    std::function<void(Event*)> record(const std::string& name) {
        return [this, name](Event*) { calls.push_back(name); };
    }

    void TearDown() override {
        // Removal comes before the dispatch: events still queued for these sources are then
        // dropped, and no handler runs that refers to locals of the finished test body.
        manager.removeSource(&first);
        manager.removeSource(&second);
        manager.dispatch();
    }
};

TEST_F(EventManagerTest, DeliversAtDispatchToTheExactTypeInRegistrationOrder) {
    std::vector<int> keys;
    manager.addCallback(&first, typeid(KeyDownEvent), [&](Event* event) {
        keys.push_back(static_cast<tarn::KeyDownEvent*>(event)->key);
        calls.push_back("A");
    });
    manager.addCallback(&first, typeid(KeyDownEvent), record("B"));
    manager.addCallback(&first, typeid(tarn::KeyUpEvent), record("up"));
    // Types are matched exactly, so a listener for KeyEvent hears neither the key down nor the key
    // up posted below.
    manager.addCallback(&first, typeid(tarn::KeyEvent), record("base class"));
    manager.addCallback(&second, typeid(KeyDownEvent), record("other source"));

    // The result is false although listeners for this event are registered; it comes back before
    // any of them has run.
    EXPECT_FALSE(first.keyDown(tarn::KEY_LEFT));
    EXPECT_TRUE(calls.empty()) << "nothing is delivered when it is posted";

    manager.dispatch();
    EXPECT_EQ(calls, (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(keys, (std::vector<int>{tarn::KEY_LEFT}));

    calls.clear();
    first.keyUp(tarn::KEY_RIGHT);
    manager.dispatch();
    EXPECT_EQ(calls, (std::vector<std::string>{"up"}));
}

TEST_F(EventManagerTest, DeliversEventsOfSeveralSourcesInPostingOrder) {
    std::vector<std::string> texts;
    auto readText = [&](Event* event) { texts.push_back(static_cast<tarn::TextInputEvent*>(event)->text); };
    manager.addCallback(&first, typeid(tarn::TextInputEvent), readText);
    manager.addCallback(&second, typeid(tarn::TextInputEvent), readText);

    first.textInput("one");
    second.textInput("two");
    std::string third = "three";
    first.textInput(third);
    // The event has to hold its own copy of the text: the string changes between posting and
    // delivery, and "three" is still expected.
    third = "changed after posting";
    manager.dispatch();

    // One queue serves both sources. Delivery grouped by source would give one, three, two.
    EXPECT_EQ(texts, (std::vector<std::string>{"one", "two", "three"}));
}

TEST_F(EventManagerTest, SetCallbackReplacesWhileAddCallbackAppends) {
    manager.setCallback(&first, typeid(KeyDownEvent), record("set 1"));
    // Takes the place of "set 1", which is therefore never called; the two callbacks added to the
    // second source both stay.
    manager.setCallback(&first, typeid(KeyDownEvent), record("set 2"));
    manager.addCallback(&second, typeid(KeyDownEvent), record("add 1"));
    manager.addCallback(&second, typeid(KeyDownEvent), record("add 2"));
    first.keyDown(tarn::KEY_A);
    second.keyDown(tarn::KEY_A);
    manager.dispatch();
    EXPECT_EQ(calls, (std::vector<std::string>{"set 2", "add 1", "add 2"}));
}

// What the first listener of a source does during its handler, and what the later listeners of the
// same event then see.
struct ChangeDuringDelivery {
    const char* name;
    // Runs inside listener A. The last argument is a key up listener of the second source, which
    // has no part in the event being delivered.
    std::function<void(EventManager&, EventSource& first, EventSource& second, EventListener* unrelated)>
        change;
    // The names noted by the end of the dispatch. For a removal or replacement, a list without "B"
    // means that the change ended the delivery of the current event.
    std::vector<std::string> expected;
};

class EventManagerChangeTest : public EventManagerTest,
                               public testing::WithParamInterface<ChangeDuringDelivery> {};

// Listener A notes its name and then makes the change under test; B stands behind it for the same
// event and shows whether the delivery went on. Removing a listener or a source ends it, even when
// the thing removed has nothing to do with the current event.
TEST_P(EventManagerChangeTest, EndsTheDeliveryOfTheCurrentEventOrNot) {
    // Made with new and never deleted here, because the manager takes it over when it is added.
    auto* unrelated = new EventListener(typeid(tarn::KeyUpEvent), record("unrelated"));
    manager.addListener(&second, unrelated, false);
    manager.addCallback(&second, typeid(KeyDownEvent), record("second source"));
    manager.addCallback(&first, typeid(KeyDownEvent), [&](Event*) {
        calls.push_back("A");
        GetParam().change(manager, first, second, unrelated);
    });
    manager.addCallback(&first, typeid(KeyDownEvent), record("B"));

    first.keyDown(tarn::KEY_A);
    manager.dispatch();
    EXPECT_EQ(calls, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, EventManagerChangeTest,
    testing::Values(
        ChangeDuringDelivery{"NothingChanges", [](auto&, auto&, auto&, auto*) {}, {"A", "B"}},
        // The event posted from the handler is delivered later in the same dispatch.
        ChangeDuringDelivery{"PostingAnEvent",
                             [](auto&, auto&, auto& second, auto*) { second.keyDown(1); },
                             {"A", "second source"}},
        ChangeDuringDelivery{
            "RemovingAnotherListener",
            [](auto& manager, auto&, auto&, auto* unrelated) { manager.removeListener(unrelated); },
            {"A"}},
        ChangeDuringDelivery{"RemovingAnotherSource",
                             [](auto& manager, auto&, auto& second, auto*) { manager.removeSource(&second); },
                             {"A"}},
        ChangeDuringDelivery{"RemovingASourceWithoutListeners",
                             [](auto& manager, auto&, auto&, auto*) {
                                 // The manager holds nothing for this source, so the removal takes
                                 // nothing away, and the delivery ends all the same.
                                 EventSource stranger;
                                 manager.removeSource(&stranger);
                             },
                             {"A"}},
        ChangeDuringDelivery{"ReplacingTheRange",
                             [](auto& manager, auto& first, auto&, auto*) {
                                 // Replaces A and B while A is running. The new callback must not
                                 // get the event already in delivery, so it fails the test if it
                                 // is called.
                                 manager.setCallback(&first, typeid(KeyDownEvent), [](Event*) { FAIL(); });
                             },
                             {"A"}},
        ChangeDuringDelivery{"ReplacingAnotherTypeOfTheSource",
                             [](auto& manager, auto& first, auto&, auto*) {
                                 // The source has no listener of this type yet, so nothing is
                                 // taken away and B still gets its turn.
                                 manager.setCallback(&first, typeid(tarn::KeyUpEvent), [](Event*) {});
                             },
                             {"A", "B"}}),
    [](const testing::TestParamInfo<ChangeDuringDelivery>& info) { return info.param.name; });

TEST_F(EventManagerTest, ListenerAddedDuringDeliveryReceivesTheCurrentEvent) {
    manager.addCallback(&first, typeid(KeyDownEvent), [&](Event*) {
        calls.push_back("A");
        if (calls.size() == 1) {
            manager.addCallback(&first, typeid(KeyDownEvent), record("added"));
        }
    });
    manager.addCallback(&first, typeid(KeyDownEvent), record("B"));
    first.keyDown(tarn::KEY_A);
    manager.dispatch();
    // The new listener is placed behind B in the range that is still being walked, so the same
    // event reaches it last.
    EXPECT_EQ(calls, (std::vector<std::string>{"A", "B", "added"}));
}

TEST_F(EventManagerTest, EventsOfARemovedSourceAreDeletedUndelivered) {
    int destroyed = 0;
    auto doomed = std::make_unique<EventSource>();
    manager.addCallback(doomed.get(), typeid(TrackedEvent), record("delivered"));
    manager.post(new TrackedEvent(doomed.get(), &destroyed));
    manager.post(new TrackedEvent(doomed.get(), &destroyed));
    manager.removeSource(doomed.get());
    // The source itself may be gone before the queue is delivered; the manager never touches it.
    doomed.reset();

    manager.dispatch();
    EXPECT_TRUE(calls.empty());
    // Dropped events are still the manager's to delete: both destructors have run by the end of
    // the dispatch, though no handler was called.
    EXPECT_EQ(destroyed, 2);
}

// How a source goes away with events still queued, before a successor at the same address listens
// for the same event type. The successor is built in storage the test owns, so the address is reused
// whatever the allocator does.
enum class Departure { Removed, RemovedByAHandler, DestroyedWithoutRemoval, RemovedThenDestroyed };

struct DepartureCase {
    const char* name;
    Departure departure;
};

class EventManagerDepartureTest : public EventManagerTest, public testing::WithParamInterface<DepartureCase> {
protected:
    // Raw memory with the size and alignment of one EventSource. The object in it is built and
    // destroyed by hand, because nothing does so for a plain byte array.
    alignas(EventSource) unsigned char storage[sizeof(EventSource)];
};

// Posts keys 1 and 3 and a tracked event for one source, with keys 2 and 4 for another in between.
// That source then departs, and a successor at the same address registers and posts key 5. Only 2,
// 4 and 5 may arrive, so an address alone can't decide whom a queued event is for.
TEST_P(EventManagerDepartureTest, QueuedEventsOfAGoneSourceNeverReachASuccessorAtItsAddress) {
    EventSource* source = new (storage) EventSource;
    int destroyed = 0;
    auto readKey = [&](const std::string& who) {
        // The name is copied, since the parameter of the outer lambda is gone when the handler
        // runs; the other captures refer to things that live as long as the test.
        return [&, who](Event* event) {
            calls.push_back(who + " " + std::to_string(static_cast<tarn::KeyDownEvent*>(event)->key));
        };
    };
    manager.addCallback(source, typeid(KeyDownEvent), readKey("gone"));
    manager.addCallback(&second, typeid(KeyDownEvent), readKey("second"));

    auto depart = [&] {
        switch (GetParam().departure) {
        case Departure::Removed:
        case Departure::RemovedByAHandler:
            // The same object listens again: to the manager it is what a successor would be.
            manager.removeSource(source);
            break;
        case Departure::DestroyedWithoutRemoval:
            // There is no removeSource() here: destroying the source has to be enough to cut off
            // both its queued events and its registration.
            source->~EventSource();
            source = new (storage) EventSource;
            break;
        case Departure::RemovedThenDestroyed:
            manager.removeSource(source);
            source->~EventSource();
            source = new (storage) EventSource;
            break;
        }
        // Done after each kind of departure, while events of the old source are still queued, so
        // that a mix-up would show as a "successor" call with key 1 or 3.
        manager.addCallback(source, typeid(KeyDownEvent), readKey("successor"));
        source->keyDown(5);
    };
    if (GetParam().departure == Departure::RemovedByAHandler) {
        // Key 0 goes first into the queue. Its handler therefore makes the source depart when
        // dispatch() has already begun and keys 1 to 4 are still waiting.
        manager.addCallback(&first, typeid(KeyDownEvent), [&](Event*) { depart(); });
        first.keyDown(0);
    }
    source->keyDown(1);
    second.keyDown(2);
    manager.post(new TrackedEvent(source, &destroyed));
    source->keyDown(3);
    second.keyDown(4);
    if (GetParam().departure != Departure::RemovedByAHandler) {
        depart();
    }
    manager.dispatch();

    EXPECT_EQ(calls, (std::vector<std::string>{"second 2", "second 4", "successor 5"}));
    EXPECT_EQ(destroyed, 1) << "the undelivered events are deleted";
    // Whatever object now stands in the storage is removed and then destroyed by hand, since
    // placement new has no delete that would do it.
    manager.removeSource(source);
    source->~EventSource();
}

INSTANTIATE_TEST_SUITE_P(
    Departures, EventManagerDepartureTest,
    testing::Values(DepartureCase{"Removed", Departure::Removed},
                    DepartureCase{"RemovedByAHandler", Departure::RemovedByAHandler},
                    DepartureCase{"DestroyedWithoutRemoval", Departure::DestroyedWithoutRemoval},
                    DepartureCase{"RemovedThenDestroyed", Departure::RemovedThenDestroyed}),
    [](const testing::TestParamInfo<DepartureCase>& info) { return info.param.name; });

TEST_F(EventManagerTest, EmptyDispatchReturnsAndAChainOfPostsEndsInOneDispatch) {
    manager.dispatch();
    int remaining = 5;
    manager.addCallback(&first, typeid(KeyDownEvent), [&](Event*) {
        calls.push_back("hop");
        // The count after each decrement is 4, 3, 2, 1 and 0. The first four calls post another
        // event and the last posts none, which makes five hops.
        if (--remaining > 0) {
            first.keyDown(tarn::KEY_A);
        }
    });
    first.keyDown(tarn::KEY_A);
    manager.dispatch();
    EXPECT_EQ(calls.size(), 5u);
}

// How a running handler takes away its own registration.
enum class SelfRemoval { Source, Listener, UniqueReplacement };

std::string selfRemovalName(SelfRemoval removal) {
    switch (removal) {
    case SelfRemoval::Source:
        return "Source";
    case SelfRemoval::Listener:
        return "Listener";
    case SelfRemoval::UniqueReplacement:
        return "UniqueReplacement";
    }
    // Reached only by a value outside the enumeration; it lets every path return a string.
    return "";
}

class EventManagerSelfRemovalTest : public EventManagerTest,
                                    public testing::WithParamInterface<SelfRemoval> {};

TEST_P(EventManagerSelfRemovalTest, RunningListenerSurvivesUntilItsHandlerReturns) {
    // The callback's captures live in the listener; AddressSanitizer reports any use of them after the
    // listener was freed under the running handler.
    auto token = std::make_shared<int>(7);
    // Tells when the last owner of the token is gone. The test gives up its own pointer further
    // down, so the copy in the callback is then the only one, and expired() means that the
    // listener was destroyed.
    std::weak_ptr<int> watch = token;
    // At 200 characters the string is too long for the in-object buffer of the usual libraries, so
    // the captured copy has a heap block of its own and a read after its release can be noticed.
    std::string payload(200, 'x');
    // Declared ahead of the listener because the lambda captures this variable by reference; it is
    // read only when the handler runs, after the assignment.
    EventListener* self = nullptr;
    bool replacementRan = false;
    self = new EventListener(typeid(KeyDownEvent), [&, token, payload](Event*) {
        switch (GetParam()) {
        case SelfRemoval::Source:
            manager.removeSource(&first);
            break;
        case SelfRemoval::Listener:
            manager.removeListener(self);
            break;
        case SelfRemoval::UniqueReplacement:
            manager.setCallback(&first, typeid(KeyDownEvent), [&](Event*) { replacementRan = true; });
            break;
        }
        // Uses both captures after the listener has been taken away, so they must still be alive:
        // the first three letters and the number give "xxx7".
        calls.push_back(payload.substr(0, 3) + std::to_string(*token));
    });
    manager.addListener(&first, self, false);
    manager.addCallback(&first, typeid(KeyDownEvent), record("later"));
    token.reset();

    first.keyDown(tarn::KEY_A);
    manager.dispatch();
    // The absence of "later" shows that each of the three removals also ends the delivery of the
    // current event.
    EXPECT_EQ(calls, (std::vector<std::string>{"xxx7"}));
    EXPECT_TRUE(watch.expired()) << "the removed listener is destroyed once the delivery ended";

    // The next event finds what the change left behind.
    calls.clear();
    first.keyDown(tarn::KEY_A);
    manager.dispatch();
    // Removing just the listener leaves "later" registered. Removing the source or replacing the
    // callbacks takes it away as well, and after a replacement only the new callback answers.
    const bool laterStays = GetParam() == SelfRemoval::Listener;
    EXPECT_EQ(calls, laterStays ? std::vector<std::string>{"later"} : std::vector<std::string>{});
    EXPECT_EQ(replacementRan, GetParam() == SelfRemoval::UniqueReplacement);
}

INSTANTIATE_TEST_SUITE_P(Removals, EventManagerSelfRemovalTest,
                         testing::Values(SelfRemoval::Source, SelfRemoval::Listener,
                                         SelfRemoval::UniqueReplacement),
                         [](const testing::TestParamInfo<SelfRemoval>& info) {
                             return selfRemovalName(info.param);
                         });

// A listener that always lives in the same storage: one made after another was deleted takes its
// address, whatever the allocator does.
class SlotListener : public EventListener {
public:
    using EventListener::EventListener;
    static void* operator new(std::size_t size) {
        EXPECT_LE(size, sizeof(slot));
        EXPECT_FALSE(taken) << "one slot listener at a time";
        taken = true;
        return slot;
    }
    // Only marks the slot as free for the next listener; the storage is static and stays.
    static void operator delete(void*) { taken = false; }

private:
    // Must be large enough for a whole SlotListener, which operator new checks against the size it
    // is asked for.
    alignas(std::max_align_t) inline static unsigned char slot[256];
    inline static bool taken = false;
};

TEST_F(EventManagerTest, ARegistrationIdNamesOnlyItsOwnRegistrationEvenAfterItsListenerWasDeleted) {
    const tarn::RegistrationId replaced =
        manager.addListener(&first, new SlotListener(typeid(KeyDownEvent), record("replaced")), false);
    EXPECT_TRUE(manager.isRegistered(replaced));
    // Replacing deletes the first listener and so frees the slot, which lets the successor below
    // be built at the very same address.
    manager.setCallback(&first, typeid(KeyDownEvent), record("replacement"));
    EXPECT_FALSE(manager.isRegistered(replaced));

    const tarn::RegistrationId successor =
        manager.addListener(&second, new SlotListener(typeid(KeyDownEvent), record("successor")), false);
    EXPECT_NE(successor, replaced);
    // A late removal with an outdated id must do nothing. If an id were just the listener's
    // address, this call would take away the successor.
    manager.removeRegistration(replaced);
    EXPECT_TRUE(manager.isRegistered(successor)) << "the id of the deleted listener names no other";
    first.keyDown(tarn::KEY_A);
    second.keyDown(tarn::KEY_A);
    manager.dispatch();
    EXPECT_EQ(calls, (std::vector<std::string>{"replacement", "successor"}));

    calls.clear();
    manager.removeRegistration(successor);
    EXPECT_FALSE(manager.isRegistered(successor));
    second.keyDown(tarn::KEY_A);
    manager.dispatch();
    EXPECT_TRUE(calls.empty());
    EXPECT_FALSE(manager.isRegistered(0));
}

TEST(EventListener, HandleWithoutCallbackDoesNothing) {
    // With nullptr there is nothing to call, and handle() has to return without trying.
    EventListener listener(typeid(KeyDownEvent), nullptr);
    KeyDownEvent event(nullptr, tarn::KEY_A);
    listener.handle(&event);
    EXPECT_EQ(listener.getEventType(), typeid(KeyDownEvent));
}

} // namespace
