#include "actions/FunctionAction.h"
#include "actions/MoveToAction.h"
#include "actions/Sequence.h"
#include "core/DataSource.h"
#include "core/RecyclingPool.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

namespace {

using tarn::recycledAllocate;
using tarn::recycledFree;

// What a move starts by the dozen is made again in the blocks the last one gave back, so that a
// steady game allocates nothing for them.
TEST(RecyclingPool, ActionsAndEventsAreMadeAgainInTheBlocksTheLastOnesGaveBack) {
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

// Sizes in the same 16-byte class share blocks; a block is never handed out for a size larger than
// the one it was made for, and what was written into a block handed out stays while it is held.
TEST(RecyclingPool, BlocksAreSharedWithinTheirSizeClassOnly) {
    struct Case {
        size_t first;
        size_t second;
        bool shared;
    };
    const Case cases[] = {
        {24, 32, true}, {17, 20, true}, {16, 17, false}, {40, 100, false}, {512, 500, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.first << " then " << c.second);
        void* block = recycledAllocate(c.first);
        std::memset(block, 0xAB, c.first);
        recycledFree(block, c.first);
        void* next = recycledAllocate(c.second);
        // The whole asked size is usable (the sanitizer build reports it otherwise).
        std::memset(next, 0xCD, c.second);
        EXPECT_EQ(next == block, c.shared);
        recycledFree(next, c.second);
        if (next != block) {
            // The first block is still spare: take it back out so the next case starts clean.
            recycledFree(recycledAllocate(c.first), c.first);
        }
    }
    std::vector<void*> held;
    for (int i = 0; i < 8; ++i) {
        held.push_back(recycledAllocate(48));
        std::memset(held.back(), i, 48);
    }
    for (int i = 0; i < 8; ++i) {
        for (int byte = 0; byte < 48; ++byte) {
            ASSERT_EQ(static_cast<unsigned char*>(held[i])[byte], i);
        }
    }
    for (void* block : held) {
        recycledFree(block, 48);
    }
}

// Blocks made on one thread and given back on another are kept by the thread that gave them back; each
// thread's spare blocks go when it ends (the sanitizer build reports a leak otherwise).
TEST(RecyclingPool, BlocksCrossThreadsAndGoWithTheirThread) {
    std::vector<void*> made;
    std::thread maker([&made] {
        for (int i = 0; i < 100; ++i) {
            made.push_back(recycledAllocate(64));
        }
        recycledFree(recycledAllocate(200), 200);
    });
    maker.join();
    std::thread taker([&made] {
        for (void* block : made) {
            recycledFree(block, 64);
        }
        for (int i = 0; i < 100; ++i) {
            void* block = recycledAllocate(64);
            std::memset(block, 0, 64);
            made[static_cast<size_t>(i)] = block;
        }
        for (void* block : made) {
            recycledFree(block, 64);
        }
    });
    taker.join();
    EXPECT_EQ(made.size(), 100u);
}

} // namespace
