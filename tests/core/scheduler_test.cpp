#include "core/Scheduleable.h"
#include "core/Scheduler.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using tarn::Scheduler;

// Writes its name into a shared log at every call and then runs an optional hook.
class Recorder : public tarn::Scheduleable {
public:
    Recorder(std::string name, std::vector<std::string>* log) : name(std::move(name)), log(log) {}

    void onUpdate(float) override {
        log->push_back(name);
        // A copy, as a hook may clear itself.
        if (std::function<void()> running = hook) {
            running();
        }
    }

    std::string name;
    std::vector<std::string>* log;
    std::function<void()> hook;
};

class SchedulerTest : public testing::Test {
protected:
    Scheduler& scheduler = Scheduler::instance();
    std::vector<std::string> calls;
    Recorder p{"P", &calls};
    Recorder q{"Q", &calls};
    Recorder r{"R", &calls};
    Recorder s{"S", &calls};

    void SetUp() override {
        scheduler.add(&p);
        scheduler.add(&q);
        scheduler.add(&r);
    }

    void TearDown() override {
        for (Recorder* recorder : {&p, &q, &r, &s}) {
            scheduler.remove(recorder);
        }
    }

    // The names called by one pass.
    std::vector<std::string> frame() {
        calls.clear();
        scheduler.update(0.016f);
        return calls;
    }
};

using Names = std::vector<std::string>;

TEST_F(SchedulerTest, CallsEveryObjectOncePerFrameInRegistrationOrder) {
    EXPECT_EQ(frame(), (Names{"P", "Q", "R"}));
    EXPECT_EQ(frame(), (Names{"P", "Q", "R"}));
}

TEST_F(SchedulerTest, ObjectAddedDuringAPassIsFirstCalledInTheNextOneAtTheEnd) {
    p.hook = [&] {
        scheduler.add(&s);
        p.hook = nullptr;
    };
    EXPECT_EQ(frame(), (Names{"P", "Q", "R"}));
    EXPECT_EQ(frame(), (Names{"P", "Q", "R", "S"}));
}

TEST_F(SchedulerTest, ObjectRemovedDuringAPassIsNotCalledAgain) {
    p.hook = [&] { scheduler.remove(&r); };
    EXPECT_EQ(frame(), (Names{"P", "Q"}));
    EXPECT_EQ(frame(), (Names{"P", "Q"}));
}

TEST_F(SchedulerTest, ObjectDestroyedDuringAPassIsNeverCalled) {
    // Unregisters itself on destruction, as nodes and timers do.
    struct SelfRemoving : Recorder {
        using Recorder::Recorder;
        ~SelfRemoving() override { Scheduler::instance().remove(this); }
    };
    auto doomed = std::make_unique<SelfRemoving>("doomed", &calls);
    scheduler.add(doomed.get());
    scheduler.add(&s);
    q.hook = [&] { doomed.reset(); };
    EXPECT_EQ(frame(), (Names{"P", "Q", "R", "S"}));
    q.hook = nullptr;
    EXPECT_EQ(frame(), (Names{"P", "Q", "R", "S"}));
}

TEST_F(SchedulerTest, ObjectRemovedAndAddedAgainDuringAPassWaitsForTheNextOne) {
    // Passed over for the rest of the pass although it is registered again at its end; the next pass
    // calls it, and one after that removes nothing that was not asked for.
    p.hook = [&] {
        scheduler.remove(&r);
        scheduler.add(&r);
        p.hook = nullptr;
    };
    EXPECT_EQ(frame(), (Names{"P", "Q"}));
    EXPECT_EQ(frame(), (Names{"P", "Q", "R"}));
    q.hook = [&] {
        scheduler.remove(&s);
        q.hook = nullptr;
    };
    EXPECT_EQ(frame(), (Names{"P", "Q", "R"}));
    EXPECT_EQ(frame(), (Names{"P", "Q", "R"}));
}

TEST_F(SchedulerTest, AnObjectAddedTwiceIsCalledTwiceAndOneRemoveTakesBoth) {
    scheduler.add(&p);
    EXPECT_EQ(frame(), (Names{"P", "Q", "R", "P"}));
    scheduler.remove(&p);
    EXPECT_EQ(frame(), (Names{"Q", "R"}));
    // Removing what is not registered changes nothing; adding it back registers it once.
    scheduler.remove(&p);
    scheduler.remove(&s);
    scheduler.add(&p);
    EXPECT_EQ(frame(), (Names{"Q", "R", "P"}));
}

// Changes queued during one pass are applied in request order.
struct QueuedChanges {
    const char* name;
    bool addFirst;
    Names nextFrame;
};

class SchedulerQueueTest : public SchedulerTest, public testing::WithParamInterface<QueuedChanges> {};

TEST_P(SchedulerQueueTest, AppliesQueuedChangesInRequestOrder) {
    q.hook = [&] {
        if (GetParam().addFirst) {
            scheduler.add(&s);
            scheduler.remove(&s);
        } else {
            scheduler.remove(&p);
            scheduler.add(&p);
        }
        q.hook = nullptr;
    };
    frame();
    EXPECT_EQ(frame(), GetParam().nextFrame);
}

INSTANTIATE_TEST_SUITE_P(
    Orders, SchedulerQueueTest,
    testing::Values(QueuedChanges{"AddThenRemoveLeavesItOut", true, {"P", "Q", "R"}},
                    QueuedChanges{"RemoveThenAddRegistersItAgainAtTheEnd", false, {"Q", "R", "P"}}),
    [](const testing::TestParamInfo<QueuedChanges>& info) { return info.param.name; });

} // namespace
