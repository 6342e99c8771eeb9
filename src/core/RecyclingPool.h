#pragma once

#include <cstddef>

namespace tarn {

// Small blocks for objects that are made and dropped all the time (actions, events, value holders,
// the entries of a sequence or of the action counts): a block given back on the thread that made it
// is kept on a free list of that thread and size class (16-byte steps up to kLargestRecycled bytes)
// and handed out again, so that a steady stream of short-lived objects allocates only while it grows
// beyond the most it ever held at once. Larger blocks, and blocks given back on another thread than
// the one that made them, come from and go back to the heap as usual; each thread's spare blocks are
// freed when it ends.
//
// The sanitizer build (TARN_BLOCKS_FROM_HEAP) takes every block from the heap: a spare block handed
// out again would let a stale pointer read the next object of its size without a word.
constexpr std::size_t kLargestRecycled = 512;

// Any build with AddressSanitizer takes them from the heap too (a fuzz target built by hand).
#if !defined(TARN_BLOCKS_FROM_HEAP) && defined(__SANITIZE_ADDRESS__)
#define TARN_BLOCKS_FROM_HEAP 1
#endif
#if !defined(TARN_BLOCKS_FROM_HEAP) && defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TARN_BLOCKS_FROM_HEAP 1
#endif
#endif

#ifdef TARN_BLOCKS_FROM_HEAP
constexpr bool kRecyclesBlocks = false;
#else
constexpr bool kRecyclesBlocks = true;
#endif

void* recycledAllocate(std::size_t bytes);
// The size must be the one the block was made with.
void recycledFree(void* block, std::size_t bytes) noexcept;

// A base for classes whose objects live in recycled blocks. The sized delete gets the size of the
// object's own class through its virtual destructor, so the classes deriving from it need one.
struct Recycled {
    static void* operator new(std::size_t bytes) { return recycledAllocate(bytes); }
    static void operator delete(void* block, std::size_t bytes) noexcept { recycledFree(block, bytes); }
};

// The allocator for containers that are made, filled and emptied with such objects.
template <typename T> class RecycledAllocator {
public:
    using value_type = T;

    RecycledAllocator() = default;
    template <typename U> RecycledAllocator(const RecycledAllocator<U>&) {}

    T* allocate(std::size_t count) { return static_cast<T*>(recycledAllocate(count * sizeof(T))); }
    void deallocate(T* pointer, std::size_t count) noexcept { recycledFree(pointer, count * sizeof(T)); }

    template <typename U> bool operator==(const RecycledAllocator<U>&) const { return true; }
    template <typename U> bool operator!=(const RecycledAllocator<U>&) const { return false; }
};

// One thread's spare blocks, behind recycledAllocate and recycledFree where blocks are recycled. Plain
// storage without a destructor, so that it stays usable for the whole life of its thread: close()
// frees the spare blocks, and from then on every block goes to and from the heap.
class RecyclingPool {
public:
    // A block of at least that many bytes, aligned as the heap's.
    void* allocate(std::size_t bytes);
    // Keeps the block when this pool made it and is open (true); the heap takes it otherwise.
    bool free(void* block, std::size_t bytes) noexcept;
    void close() noexcept;
    std::size_t spareBlocks() const { return spare; }

private:
    static constexpr std::size_t kStep = 16;
    static constexpr std::size_t kClasses = kLargestRecycled / kStep;
    struct Slot {
        Slot* next;
    };

    Slot* heads[kClasses] = {};
    std::size_t spare = 0;
    bool closed = false;
};

} // namespace tarn
