#pragma once

// Counts the heap allocations of the thread that started counting (the main thread's: the work of
// other threads, a file written in the background, is not the frame's): every global operator new /
// new[] goes through here while counting is on. Replaces the global allocation operators, so a benchmark
// program includes it in exactly one of its files.

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>
#include <thread>

namespace tarn_benchmark {

struct HeapCounter {
    // Counted only while on.
    static inline std::atomic<bool> counting{false};
    static inline std::atomic<unsigned long long> allocations{0};
    static inline std::atomic<unsigned long long> bytes{0};
    static inline std::atomic<std::thread::id> counted{};

    // Zeroes the counts and starts (or stops) counting this thread's allocations.
    static void restart(bool on) {
        allocations = 0;
        bytes = 0;
        counted = std::this_thread::get_id();
        counting = on;
    }

    static void* allocate(std::size_t size) {
        if (counting.load(std::memory_order_relaxed) &&
            counted.load(std::memory_order_relaxed) == std::this_thread::get_id()) {
            allocations.fetch_add(1, std::memory_order_relaxed);
            bytes.fetch_add(size, std::memory_order_relaxed);
        }
        if (void* memory = std::malloc(size == 0 ? 1 : size)) {
            return memory;
        }
        throw std::bad_alloc();
    }
};

} // namespace tarn_benchmark

void* operator new(std::size_t bytes) {
    return tarn_benchmark::HeapCounter::allocate(bytes);
}
void* operator new[](std::size_t bytes) {
    return tarn_benchmark::HeapCounter::allocate(bytes);
}
void operator delete(void* memory) noexcept {
    std::free(memory);
}
void operator delete[](void* memory) noexcept {
    std::free(memory);
}
void operator delete(void* memory, std::size_t) noexcept {
    std::free(memory);
}
void operator delete[](void* memory, std::size_t) noexcept {
    std::free(memory);
}
