#include "oslayer/HugePages.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <sstream>
#include <sys/mman.h>

// Older C library headers lack the advice; kernels before 6.1 refuse it with EINVAL.
#ifndef MADV_COLLAPSE
#define MADV_COLLAPSE 25
#endif

namespace oslayer {

namespace {

constexpr std::size_t kSmallPagesPerHugePage = kHugePageBytes / kSmallPageBytes;
// A private mapping larger than this is an address range held in reserve (a sanitizer's shadow of
// terabytes), never memory in use: its pages are not looked at one by one.
constexpr std::uintptr_t kLargestMappingLookedAt = std::uintptr_t{1} << 30;

bool privateAnonymousReadWrite(const std::string& permissions, const std::string& inode,
                               const std::string& name) {
    return permissions == "rw-p" && inode == "0" && (name.empty() || name == "[heap]");
}

} // namespace

std::vector<HugePageSpan>
denseHugePageSpans(const std::string& maps,
                   const std::function<std::size_t(std::uintptr_t begin, std::size_t pages)>& residentPages) {
    std::vector<HugePageSpan> spans;
    std::istringstream lines(maps);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string range, permissions, offset, device, inode, name;
        fields >> range >> permissions >> offset >> device >> inode;
        std::getline(fields >> std::ws, name);
        const std::size_t dash = range.find('-');
        if (dash == std::string::npos || !privateAnonymousReadWrite(permissions, inode, name)) {
            continue;
        }
        std::uintptr_t start = 0;
        std::uintptr_t end = 0;
        try {
            start = static_cast<std::uintptr_t>(std::stoull(range.substr(0, dash), nullptr, 16));
            end = static_cast<std::uintptr_t>(std::stoull(range.substr(dash + 1), nullptr, 16));
        } catch (const std::exception&) {
            continue;
        }
        const std::uintptr_t mask = kHugePageBytes - 1;
        if (start > end || end - start > kLargestMappingLookedAt || start > UINTPTR_MAX - mask) {
            continue;
        }
        for (std::uintptr_t page = (start + mask) & ~mask; page < end && end - page >= kHugePageBytes;
             page += kHugePageBytes) {
            if (residentPages(page, kSmallPagesPerHugePage) * 4 < kSmallPagesPerHugePage * 3) {
                continue;
            }
            if (!spans.empty() && spans.back().end == page) {
                spans.back().end = page + kHugePageBytes;
            } else {
                spans.push_back({page, page + kHugePageBytes});
            }
        }
    }
    return spans;
}

std::size_t smallPageAnonymousBytes() {
    std::ifstream rollup("/proc/self/smaps_rollup");
    std::size_t anonymousKb = 0;
    std::size_t hugeKb = 0;
    bool read = false;
    std::string key;
    std::size_t kb = 0;
    while (rollup >> key) {
        if (key == "Anonymous:" || key == "AnonHugePages:") {
            if (!(rollup >> kb)) {
                return 0;
            }
            (key == "Anonymous:" ? anonymousKb : hugeKb) = kb;
            read = read || key == "Anonymous:";
        }
        rollup.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
    }
    if (!read || hugeKb > anonymousKb) {
        return 0;
    }
    return (anonymousKb - hugeKb) * 1024;
}

std::size_t gatherIntoHugePages() {
    std::ifstream file("/proc/self/maps");
    if (!file) {
        return 0;
    }
    std::ostringstream maps;
    maps << file.rdbuf();
    std::vector<unsigned char> residency(kSmallPagesPerHugePage);
    const auto resident = [&residency](std::uintptr_t begin, std::size_t pages) -> std::size_t {
        residency.assign(pages, 0);
        if (mincore(reinterpret_cast<void*>(begin), pages * kSmallPageBytes, residency.data()) != 0) {
            return 0;
        }
        std::size_t count = 0;
        for (unsigned char page : residency) {
            count += page & 1u;
        }
        return count;
    };
    std::size_t gathered = 0;
    for (const HugePageSpan& span : denseHugePageSpans(maps.str(), resident)) {
        // Marked too: where the C library later gives part of a huge page back (a free in the middle
        // of the heap), the kernel splits it, and its background collapsing gathers the span again.
        madvise(reinterpret_cast<void*>(span.begin), span.end - span.begin, MADV_HUGEPAGE);
        if (madvise(reinterpret_cast<void*>(span.begin), span.end - span.begin, MADV_COLLAPSE) == 0) {
            gathered += span.end - span.begin;
        }
    }
    return gathered;
}

void* allocateForHugePages(std::size_t bytes) {
    if (bytes < kHugePageBytes / 2) {
        return std::malloc(bytes);
    }
    // A block of half a huge page or more fills at least one whole: a huge page is mapped only where
    // the 2 MB around it all belong to the block. Such a block (a 512 x 512 atlas's megabyte) then
    // takes one page fault where it took 256 and up to twice its size in memory, for as long as it
    // lives; the pictures decoded into these go as soon as they are filtered or uploaded.
    const std::size_t held = std::max(bytes, kHugePageBytes);
    void* block = nullptr;
    if (posix_memalign(&block, kHugePageBytes, held) != 0) {
        return nullptr;
    }
    // Advice only: without transparent huge pages the block is in small pages as before. A block the
    // C library cut from memory already in use keeps the pages it has.
    madvise(block, held / kHugePageBytes * kHugePageBytes, MADV_HUGEPAGE);
    // A huge page is mapped on a write only where no small page is mapped yet. A heap that writes the
    // start of a block as it hands it out (a sanitizer's heap fills it) has mapped one there already,
    // and the first 2 MB would go on in small pages: they are gathered into a huge page now instead.
    // Where nothing was written the kernel refuses, which changes nothing.
    madvise(block, kHugePageBytes, MADV_COLLAPSE);
    return block;
}

HugePageGatherer::~HugePageGatherer() {
    {
        std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
    }
    changed.notify_all();
    if (thread.joinable()) {
        thread.join();
    }
}

void HugePageGatherer::gatherIfSmallPagesGrew() {
    std::lock_guard<std::mutex> lock(mutex);
    asked = true;
    if (!thread.joinable()) {
        thread = std::thread([this] { run(); });
    }
    changed.notify_all();
}

void HugePageGatherer::waitUntilIdle() {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [this] { return !asked && !running; });
}

unsigned HugePageGatherer::gatherings() {
    std::lock_guard<std::mutex> lock(mutex);
    return gathered;
}

void HugePageGatherer::run() {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
        changed.wait(lock, [this] { return asked || stopping; });
        if (stopping) {
            return;
        }
        asked = false;
        running = true;
        lock.unlock();
        std::size_t small = smallPageAnonymousBytes();
        const bool grew = small >= smallAfterGathering + kHugePageBytes;
        if (grew) {
            gatherIntoHugePages();
            small = smallPageAnonymousBytes();
        }
        smallAfterGathering = grew ? small : std::min(smallAfterGathering, small);
        lock.lock();
        gathered += grew ? 1u : 0u;
        running = false;
        changed.notify_all();
    }
}

} // namespace oslayer
