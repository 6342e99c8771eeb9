#pragma once

#include <algorithm>
#include <cstddef>
#include <new>

namespace tarn {

// An allocator for node-based containers that are filled and emptied all the time (a map of counts
// whose entries come and go with every animation): single elements given back are kept on a free
// list of their thread and handed out again, so that the container allocates only while it grows
// beyond the most entries it ever held. Arrays (a hash table's buckets) come from the heap as usual.
template <typename T> class RecyclingAllocator {
public:
    using value_type = T;

    RecyclingAllocator() = default;
    template <typename U> RecyclingAllocator(const RecyclingAllocator<U>&) {}

    T* allocate(std::size_t count) {
        FreeList& list = freeList();
        if (count == 1 && list.head) {
            Slot* slot = list.head;
            list.head = slot->next;
            return reinterpret_cast<T*>(slot);
        }
        // Room for a free-list link too, should the element come back.
        return static_cast<T*>(::operator new(std::max(count * sizeof(T), sizeof(Slot))));
    }

    void deallocate(T* pointer, std::size_t count) {
        if (count == 1) {
            Slot* slot = reinterpret_cast<Slot*>(pointer);
            FreeList& list = freeList();
            slot->next = list.head;
            list.head = slot;
            return;
        }
        ::operator delete(pointer);
    }

    template <typename U> bool operator==(const RecyclingAllocator<U>&) const { return true; }
    template <typename U> bool operator!=(const RecyclingAllocator<U>&) const { return false; }

private:
    struct Slot {
        Slot* next;
    };
    // The thread's spare elements, freed when the thread ends.
    struct FreeList {
        Slot* head = nullptr;
        ~FreeList() {
            while (head) {
                Slot* next = head->next;
                ::operator delete(head);
                head = next;
            }
        }
    };
    static FreeList& freeList() {
        thread_local FreeList list;
        return list;
    }
};

} // namespace tarn
