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

// The bytes of this process's own memory that are resident (from /proc/self/statm: resident pages
// less those shared with files); 0 when it cannot be read. A cheap reading, for telling whether
// there is anything new to gather.
std::size_t privateResidentBytes();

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
// may wait for free memory to be compacted into 2 MB blocks), and only when there can be something new:
// the process holds at least one huge page more of its own memory than after the last gathering.
class HugePageGatherer {
public:
    HugePageGatherer() = default;
    HugePageGatherer(const HugePageGatherer&) = delete;
    HugePageGatherer& operator=(const HugePageGatherer&) = delete;
    // Waits for a gathering under way.
    ~HugePageGatherer();

    // Reads the process's own resident memory (cheap) and, when it grew by a huge page or more since
    // the last gathering, has the thread gather (started at the first such call). Asked while a
    // gathering runs, it does nothing: that one reads the memory as it then is. Returns whether it
    // asked for a gathering.
    bool gatherIfGrown();

    // Waits until no gathering is under way (for tests).
    void waitUntilIdle();

private:
    void run();

    std::mutex mutex;
    std::condition_variable changed;
    bool asked = false;
    bool running = false;
    bool stopping = false;
    // The process's own resident bytes after the last gathering (or the lowest reading since).
    std::size_t residentAfterGathering = 0;
    std::thread thread;
};

} // namespace oslayer
