// The recycled blocks as the shipped game runs them: this program is built without the sanitizers and
// without the heap switch of the test build, which sends every block to the heap. The heap's own
// blocks are counted per thread through the program's global operator new and delete.

#include "core/RecyclingPool.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <list>
#include <new>
#include <thread>
#include <vector>

namespace {

thread_local std::size_t heapAllocations = 0;
thread_local std::size_t heapFrees = 0;

} // namespace

void* operator new(std::size_t bytes) {
    ++heapAllocations;
    if (void* block = std::malloc(bytes == 0 ? 1 : bytes)) {
        return block;
    }
    throw std::bad_alloc();
}

void operator delete(void* block) noexcept {
    if (block != nullptr) {
        ++heapFrees;
    }
    std::free(block);
}

void operator delete(void* block, std::size_t) noexcept {
    operator delete(block);
}

namespace {

// Stand-ins of the engine's events and actions: classes on the recycled base, of a few sizes.
struct Shortlived : tarn::Recycled {
    virtual ~Shortlived() = default;
    int value = 0;
};
struct Larger : Shortlived {
    char payload[200] = {};
};

using RecycledList = std::list<int, tarn::RecycledAllocator<int>>;

// What a frame makes and drops: objects of two sizes and the entries of a list. The list of what was
// made is the caller's, so that the frame itself takes from the heap only what it recycles.
void oneFrame(std::vector<Shortlived*>& made) {
    RecycledList entries;
    for (int i = 0; i < 20; ++i) {
        made.push_back(new Shortlived);
        made.push_back(new Larger);
        entries.push_back(i);
    }
    for (Shortlived* object : made) {
        delete object;
    }
    made.clear();
}

TEST(RecycledBlocks, ThisProgramRecyclesAsTheShippedGameDoes) {
    ASSERT_TRUE(tarn::kRecyclesBlocks) << "built with the heap switch: nothing here is tested";
}

// Once the stream has grown to its most, frames take nothing more from the heap and give nothing
// back; a block given back is the next one of its size class handed out.
TEST(RecycledBlocks, ASteadyStreamOfShortLivedObjectsTakesNothingFromTheHeap) {
    std::vector<Shortlived*> made;
    made.reserve(40);
    oneFrame(made);
    const std::size_t allocations = heapAllocations;
    const std::size_t frees = heapFrees;
    for (int frame = 0; frame < 100; ++frame) {
        oneFrame(made);
    }
    EXPECT_EQ(heapAllocations, allocations);
    EXPECT_EQ(heapFrees, frees);

    auto* first = new Larger;
    void* block = first;
    delete first;
    auto* next = new Larger;
    EXPECT_EQ(static_cast<void*>(next), block);
    delete next;
}

// A worker that only deletes what the main thread made keeps none of it; what a thread kept goes back
// to the heap when the thread ends.
TEST(RecycledBlocks, BlocksGivenBackOnAnotherThreadAndAThreadsSpareBlocksGoToTheHeap) {
    constexpr std::size_t kObjects = 500;
    std::vector<Shortlived*> made;
    made.reserve(kObjects);
    for (std::size_t i = 0; i < kObjects; ++i) {
        made.push_back(new Shortlived);
    }
    std::size_t freedByTheWorker = 0;
    std::thread([&] {
        const std::size_t before = heapFrees;
        for (Shortlived* object : made) {
            delete object;
        }
        freedByTheWorker = heapFrees - before;
    }).join();
    EXPECT_EQ(freedByTheWorker, kObjects);

    std::size_t taken = 0;
    std::size_t givenBackWhileRunning = 0;
    std::size_t givenBackAtTheEnd = 0;
    std::thread([&] {
        // Made before the thread's first recycled block, so destroyed after its pool was closed.
        struct AtTheEnd {
            std::size_t* total;
            std::size_t start = 0;
            ~AtTheEnd() { *total = heapFrees - start; }
        };
        thread_local AtTheEnd atTheEnd{&givenBackAtTheEnd};
        const std::size_t allocations = heapAllocations;
        const std::size_t frees = heapFrees;
        {
            std::vector<Shortlived*> own;
            own.reserve(kObjects);
            for (std::size_t i = 0; i < kObjects; ++i) {
                own.push_back(new Shortlived);
            }
            for (Shortlived* object : own) {
                delete object;
            }
            taken = heapAllocations - allocations;
        }
        givenBackWhileRunning = heapFrees - frees;
        atTheEnd.start = heapFrees;
    }).join();
    // One for the vector and one per object; the objects stay spare while the thread runs (only the
    // vector went back), and all come back when it ends (with the thread's own start record).
    EXPECT_EQ(taken, kObjects + 1);
    EXPECT_EQ(givenBackWhileRunning, 1u);
    EXPECT_GE(givenBackAtTheEnd, kObjects);
}

} // namespace
