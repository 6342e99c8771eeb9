#include "core/RecyclingPool.h"

#include <cstddef>
#include <new>

namespace tarn {

namespace {

// In front of every block of a size class: the pool that made it, so that a block given back on
// another thread goes to the heap instead of piling up there (a worker that only frees what another
// thread makes would otherwise keep every block it ever freed). Sized to keep the block aligned as
// the heap's.
struct alignas(alignof(std::max_align_t)) Header {
    const RecyclingPool* owner;
};

// The class of a size from 1 to kLargestRecycled: blocks of up to 16 bytes are class 0.
std::size_t classOf(std::size_t bytes, std::size_t step) {
    return (bytes - 1) / step;
}

} // namespace

void* RecyclingPool::allocate(std::size_t bytes) {
    if (bytes == 0 || bytes > kLargestRecycled) {
        return ::operator new(bytes);
    }
    const std::size_t index = classOf(bytes, kStep);
    if (!closed) {
        if (Slot* slot = heads[index]) {
            heads[index] = slot->next;
            --spare;
            return slot;
        }
    }
    // Always the whole class: the block may be kept for any size of it. A closed pool keeps nothing,
    // so its blocks name no owner and go back to the heap.
    auto* header = static_cast<Header*>(::operator new(sizeof(Header) + (index + 1) * kStep));
    header->owner = closed ? nullptr : this;
    return header + 1;
}

bool RecyclingPool::free(void* block, std::size_t bytes) noexcept {
    if (!block) {
        return false;
    }
    if (bytes == 0 || bytes > kLargestRecycled) {
        ::operator delete(block);
        return false;
    }
    Header* header = static_cast<Header*>(block) - 1;
    if (header->owner != this || closed) {
        ::operator delete(header);
        return false;
    }
    const std::size_t index = classOf(bytes, kStep);
    Slot* slot = static_cast<Slot*>(block);
    slot->next = heads[index];
    heads[index] = slot;
    ++spare;
    return true;
}

void RecyclingPool::close() noexcept {
    closed = true;
    for (Slot*& head : heads) {
        while (head) {
            Slot* next = head->next;
            ::operator delete(reinterpret_cast<Header*>(head) - 1);
            head = next;
        }
    }
    spare = 0;
}

#ifdef TARN_BLOCKS_FROM_HEAP

void* recycledAllocate(std::size_t bytes) {
    return ::operator new(bytes);
}

void recycledFree(void* block, std::size_t) noexcept {
    ::operator delete(block);
}

#else

namespace {

// The thread's pool, and the object whose destruction at the thread's end closes it. The pool has no
// destructor of its own: a block given back after the close (by a static destroyed late) still finds
// it, closed, and goes to the heap.
thread_local RecyclingPool pool;

struct Closer {
    bool armed = false;
    ~Closer() { pool.close(); }
};
thread_local Closer closer;

} // namespace

void* recycledAllocate(std::size_t bytes) {
    closer.armed = true; // registers the thread's close
    return pool.allocate(bytes);
}

void recycledFree(void* block, std::size_t bytes) noexcept {
    // A thread that only gives blocks back keeps some too when its pool sits where the pool of an
    // ended thread that made them was: it closes its pool when it ends all the same.
    if (pool.free(block, bytes)) {
        closer.armed = true;
    }
}

#endif

} // namespace tarn
