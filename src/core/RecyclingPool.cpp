#include "core/RecyclingPool.h"

#include <new>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TARN_POISON_SPARE_BLOCKS 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) && !defined(TARN_POISON_SPARE_BLOCKS)
#define TARN_POISON_SPARE_BLOCKS 1
#endif

#ifdef TARN_POISON_SPARE_BLOCKS
#include <sanitizer/asan_interface.h>
#endif

namespace tarn {

namespace {

constexpr std::size_t kStep = 16;
constexpr std::size_t kClasses = kLargestRecycled / kStep;

struct Slot {
    Slot* next;
};

// Plain storage, valid for the whole life of the thread: a block given back after the thread's
// cleanup below has run (by a static destroyed late) goes straight to the heap.
struct FreeLists {
    Slot* heads[kClasses];
    bool closed;
};
thread_local FreeLists lists{};

struct Cleanup {
    bool armed = false;
    ~Cleanup() {
        lists.closed = true;
        for (std::size_t index = 0; index < kClasses; ++index) {
            Slot*& head = lists.heads[index];
            while (head) {
                Slot* next = head->next;
#ifdef TARN_POISON_SPARE_BLOCKS
                ASAN_UNPOISON_MEMORY_REGION(head, (index + 1) * kStep);
#endif
                ::operator delete(head);
                head = next;
            }
        }
    }
};
thread_local Cleanup cleanup;

// The class of a size from 1 to kLargestRecycled: blocks of up to 16 bytes are class 0.
std::size_t classOf(std::size_t bytes) {
    return (bytes - 1) / kStep;
}

} // namespace

void* recycledAllocate(std::size_t bytes) {
    if (bytes == 0 || bytes > kLargestRecycled) {
        return ::operator new(bytes == 0 ? 1 : bytes);
    }
    const std::size_t index = classOf(bytes);
    // Always the whole class: the block may come back on a thread whose lists are open.
    if (lists.closed) {
        return ::operator new((index + 1) * kStep);
    }
    cleanup.armed = true; // registers the thread's cleanup
    if (Slot* slot = lists.heads[index]) {
#ifdef TARN_POISON_SPARE_BLOCKS
        ASAN_UNPOISON_MEMORY_REGION(slot, (index + 1) * kStep);
#endif
        lists.heads[index] = slot->next;
        return slot;
    }
    return ::operator new((index + 1) * kStep);
}

void recycledFree(void* block, std::size_t bytes) noexcept {
    if (!block) {
        return;
    }
    if (bytes == 0 || bytes > kLargestRecycled || lists.closed) {
        ::operator delete(block);
        return;
    }
    cleanup.armed = true;
    const std::size_t index = classOf(bytes);
    Slot* slot = static_cast<Slot*>(block);
    slot->next = lists.heads[index];
    lists.heads[index] = slot;
#ifdef TARN_POISON_SPARE_BLOCKS
    // A spare block is off limits until handed out again: a use after its object was deleted is
    // reported as on the heap. The link stays readable for the list itself.
    ASAN_POISON_MEMORY_REGION(reinterpret_cast<char*>(block) + sizeof(Slot),
                              (index + 1) * kStep - sizeof(Slot));
#endif
}

} // namespace tarn
