#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace oslayer {

// The game's large private memory (the renderer's frame buffers and textures, the heap) mapped in
// 2 MB pages instead of 4 KB ones. Each thread switch into the process costs the machine in
// proportion to the small pages the process keeps mapped, most of all under a hypervisor that shadows
// the page tables; with music playing, SDL's audio thread switches in some forty times a second, so a
// still screen of a game holding tens of megabytes in small pages costs a good share more than the
// mixer alone.

// A span of whole 2 MB pages, [begin, end).
struct HugePageSpan {
    std::uintptr_t begin = 0;
    std::uintptr_t end = 0;
    bool operator==(const HugePageSpan& other) const { return begin == other.begin && end == other.end; }
};

constexpr std::size_t kHugePageBytes = std::size_t{2} << 20;
constexpr std::size_t kSmallPageBytes = 4096;

// Of the mappings listed in the format of /proc/self/maps, the 2 MB pages that lie wholly inside
// private anonymous read-write memory (the heap and nameless mappings; not the stack, nor files'
// data) and that are densely in use: at least three quarters of their small pages resident, as
// residentPages(begin, small page count) tells. A sparse one (a thread's stack, a reserved arena)
// stays as it is: gathered, it would cost its whole 2 MB. A mapping of more than 1 GB is passed over
// as a reservation (a sanitizer's shadow). Adjacent pages come as one span.
std::vector<HugePageSpan>
denseHugePageSpans(const std::string& maps,
                   const std::function<std::size_t(std::uintptr_t begin, std::size_t pages)>& residentPages);

// The bytes of this process's anonymous memory (the heap, nameless mappings, stacks) resident in small
// pages: /proc/self/smaps_rollup's Anonymous less its AnonHugePages; 0 when it cannot be read. It grows
// as the process writes new memory and as a huge page of it is split (a few of its small pages handed
// back, as the C library's trimming of the heap does, leave the rest mapped one by one), and shrinks
// as it is gathered.
std::size_t smallPageAnonymousBytes();

// Asks the kernel to gather every dense span of this process into huge pages now (MADV_COLLAPSE), and
// marks the spans for huge pages (MADV_HUGEPAGE), so that a huge page split later is gathered again in
// the background.
// Returns the bytes gathered; 0 where the kernel cannot (no transparent huge pages, a kernel before
// 6.1), which changes nothing else.
std::size_t gatherIntoHugePages();

// A block of the C heap (std::free gives it back) for memory that is written through as soon as it is
// had, such as a decoded picture. A block of at least half a huge page starts on a 2 MB boundary,
// fills at least one huge page, and has its whole 2 MB pages marked for huge pages (MADV_HUGEPAGE), so
// that writing it maps each 2 MB with one fault where it would take 512; a smaller block is plain
// malloc. Null when there is no memory.
void* allocateForHugePages(std::size_t bytes);

// Gathers on a thread of its own, so that the thread that asks never waits for the kernel (a gathering
// may wait for free memory to be compacted into 2 MB blocks) nor reads the memory itself, and only when
// there can be something new: the process holds at least a huge page more of its anonymous memory in
// small pages than after the last gathering, whether it wrote new memory or split huge pages it had.
class HugePageGatherer {
public:
    HugePageGatherer() = default;
    HugePageGatherer(const HugePageGatherer&) = delete;
    HugePageGatherer& operator=(const HugePageGatherer&) = delete;
    // Waits for a look under way.
    ~HugePageGatherer();

    // Has the thread (started at the first call) read the small pages (smallPageAnonymousBytes) and
    // gather when they grew by a huge page or more since the last gathering (from nothing before the
    // first). Asked while a look runs, another follows it, so the memory as it is after the call is
    // always looked at.
    void gatherIfSmallPagesGrew();

    // Waits until no look is asked or under way (for tests).
    void waitUntilIdle();
    // The gatherings the thread has run (for tests).
    unsigned gatherings();

private:
    void run();

    std::mutex mutex;
    std::condition_variable changed;
    bool asked = false;
    bool running = false;
    bool stopping = false;
    unsigned gathered = 0;
    // The small pages after the last gathering (or the lowest reading since: memory given back lowers
    // the mark, so that what grows again is gathered too). Read and written by the thread alone.
    std::size_t smallAfterGathering = 0;
    std::thread thread;
};

} // namespace oslayer
