#pragma once

#include <cstddef>

namespace tarn {

// Small blocks for objects that are made and dropped all the time (actions, events, value holders):
// a block given back is kept on a free list of its thread and size class (16-byte steps up to
// kLargestRecycled bytes) and handed out again, so that a steady stream of short-lived objects
// allocates only while it grows beyond the most it ever held at once. Larger blocks come from the
// heap as usual. A block may be given back on another thread than the one that made it; each thread's
// spare blocks are freed when it ends.
constexpr std::size_t kLargestRecycled = 512;

void* recycledAllocate(std::size_t bytes);
// The size must be the one the block was made with.
void recycledFree(void* block, std::size_t bytes) noexcept;

// A base for classes whose objects live in recycled blocks. The sized delete gets the size of the
// object's own class through its virtual destructor, so the classes deriving from it need one.
struct Recycled {
    static void* operator new(std::size_t bytes) { return recycledAllocate(bytes); }
    static void operator delete(void* block, std::size_t bytes) noexcept { recycledFree(block, bytes); }
};

// An allocator for containers that are made and dropped with such objects (a sequence's entries).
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

} // namespace tarn
