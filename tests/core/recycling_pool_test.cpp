#include "actions/FunctionAction.h"
#include "actions/MoveToAction.h"
#include "actions/Sequence.h"
#include "core/DataSource.h"
#include "core/Event.h"
#include "core/RecyclingPool.h"
#include "core/ValueHolder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace {

using tarn::RecyclingPool;

// What a move starts by the dozen is made again in the blocks the last one gave back, so that a
// steady game allocates nothing for them.
TEST(RecyclingPool, ActionsAndEventsAreMadeAgainInTheBlocksTheLastOnesGaveBack) {
    if (!tarn::kRecyclesBlocks) {
        GTEST_SKIP() << "this build takes every block from the heap";
    }
    auto* slide = new tarn::MoveToAction(glm::vec2(10.0f, 20.0f), 0.1f);
    void* slideBlock = slide;
    delete slide;
    auto* again = new tarn::MoveToAction(glm::vec2(30.0f, 40.0f), 0.1f);
    EXPECT_EQ(static_cast<void*>(again), slideBlock);
    delete again;

    auto* merge = new tarn::Sequence(
        {new tarn::MoveToAction(glm::vec2(1.0f, 2.0f), 0.1f), new tarn::FunctionAction([](tarn::Node*) {})});
    void* mergeBlock = merge;
    delete merge;
    auto* next = new tarn::Sequence(
        {new tarn::MoveToAction(glm::vec2(3.0f, 4.0f), 0.1f), new tarn::FunctionAction([](tarn::Node*) {})});
    EXPECT_EQ(static_cast<void*>(next), mergeBlock);
    EXPECT_FLOAT_EQ(next->getDuration(), 0.1f);
    delete next;

    tarn::DataSource source;
    auto* event = new tarn::DataSource::ChangedEvent(&source);
    void* eventBlock = event;
    delete event;
    auto* nextEvent = new tarn::DataSource::ChangedEvent(&source);
    EXPECT_EQ(static_cast<void*>(nextEvent), eventBlock);
    delete nextEvent;
}

// In the sanitizer build every event, action and value holder comes from the heap, so a stale pointer
// read after its object was deleted is reported, not answered by the next object of its size (which a
// recycled block would hold).
TEST(RecyclingPoolDeathTest, AReadAfterADeleteIsReportedInTheSanitizerBuild) {
    if (tarn::kRecyclesBlocks) {
        GTEST_SKIP() << "this build recycles blocks";
    }
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char* name;
        std::function<int()> readAfterDelete;
    };
    const Case cases[] = {
        {"event",
         [] {
             auto* event = new tarn::KeyDownEvent(nullptr, 7);
             delete event;
             // The next event of its size, as a recycled block would hand it out.
             std::unique_ptr<tarn::KeyDownEvent> next(new tarn::KeyDownEvent(nullptr, 8));
             return *static_cast<volatile int*>(&event->key);
         }},
        {"action",
         [] {
             auto* slide = new tarn::MoveToAction(glm::vec2(1.0f, 2.0f), 0.1f);
             delete slide;
             std::unique_ptr<tarn::MoveToAction> next(new tarn::MoveToAction(glm::vec2(3.0f, 4.0f), 0.2f));
             return slide->isStarted() ? 1 : 0;
         }},
        {"value holder",
         [] {
             tarn::ValueHolder* holder = tarn::ValueHolder::create(tarn::Value::INTEGER).release();
             auto* bytes = reinterpret_cast<volatile unsigned char*>(holder);
             delete holder;
             std::unique_ptr<tarn::ValueHolder> next = tarn::ValueHolder::create(tarn::Value::INTEGER);
             return static_cast<int>(bytes[sizeof(void*)]);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Whichever sanitizer sees it first: the dead object's type, or the freed memory.
        EXPECT_DEATH(c.readAfterDelete(), "heap-use-after-free|does not point to an object of type");
    }
}

// Sizes in the same 16-byte class share blocks; a block is never handed out for a size larger than
// the one it was made for, and what was written into a block handed out stays while it is held.
TEST(RecyclingPool, BlocksAreSharedWithinTheirSizeClassOnly) {
    RecyclingPool pool;
    struct Case {
        size_t first;
        size_t second;
        bool shared;
    };
    const Case cases[] = {
        {24, 32, true}, {17, 20, true}, {16, 17, false}, {40, 100, false}, {512, 500, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.first << " then " << c.second);
        void* block = pool.allocate(c.first);
        std::memset(block, 0xAB, c.first);
        pool.free(block, c.first);
        void* next = pool.allocate(c.second);
        // The whole asked size is usable (the sanitizer build reports it otherwise).
        std::memset(next, 0xCD, c.second);
        EXPECT_EQ(next == block, c.shared);
        pool.free(next, c.second);
        if (next != block) {
            // The first block is still spare: take it back out so the next case starts clean.
            pool.free(pool.allocate(c.first), c.first);
        }
    }
    std::vector<void*> held;
    for (int i = 0; i < 8; ++i) {
        held.push_back(pool.allocate(48));
        std::memset(held.back(), i, 48);
    }
    for (int i = 0; i < 8; ++i) {
        for (int byte = 0; byte < 48; ++byte) {
            ASSERT_EQ(static_cast<unsigned char*>(held[i])[byte], i);
        }
    }
    for (void* block : held) {
        pool.free(block, 48);
    }
    // Larger blocks are the heap's.
    void* large = pool.allocate(513);
    std::memset(large, 0, 513);
    const size_t spare = pool.spareBlocks();
    pool.free(large, 513);
    EXPECT_EQ(pool.spareBlocks(), spare);
    pool.close();
}

// A block given back on another thread than the one that made it goes to the heap: a thread that only
// frees what another makes keeps nothing (it would otherwise keep every block it ever freed). Each
// thread keeps what it made and gave back itself; a closed pool (its thread ending) frees its spare
// blocks and keeps none from then on (the sanitizer build reports a leak or a double free otherwise).
TEST(RecyclingPool, OnlyTheThreadThatMadeABlockKeepsItWhenItComesBack) {
    constexpr int kBlocks = 1000;
    std::vector<void*> made;
    RecyclingPool makerPool;
    std::thread maker([&] {
        for (int i = 0; i < kBlocks; ++i) {
            made.push_back(makerPool.allocate(64));
        }
    });
    maker.join();
    RecyclingPool takerPool;
    size_t keptAfterFreeing = 0;
    size_t keptOfItsOwn = 0;
    std::thread taker([&] {
        for (void* block : made) {
            takerPool.free(block, 64);
        }
        keptAfterFreeing = takerPool.spareBlocks();
        for (int i = 0; i < kBlocks; ++i) {
            void* block = takerPool.allocate(64);
            std::memset(block, 0, 64);
            made[static_cast<size_t>(i)] = block;
        }
        for (void* block : made) {
            takerPool.free(block, 64);
        }
        keptOfItsOwn = takerPool.spareBlocks();
        takerPool.close();
    });
    taker.join();
    EXPECT_EQ(keptAfterFreeing, 0u);
    EXPECT_EQ(keptOfItsOwn, static_cast<size_t>(kBlocks));
    EXPECT_EQ(makerPool.spareBlocks(), 0u);
    EXPECT_EQ(takerPool.spareBlocks(), 0u);

    // Made before the close and given back after it: to the heap, as is everything made after it.
    void* early = makerPool.allocate(32);
    makerPool.close();
    makerPool.free(early, 32);
    makerPool.free(makerPool.allocate(32), 32);
    EXPECT_EQ(makerPool.spareBlocks(), 0u);
}

} // namespace
