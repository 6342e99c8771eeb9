#include "oslayer/HugePages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <sys/mman.h>

#ifndef MADV_COLLAPSE
#define MADV_COLLAPSE 25
#endif

namespace {

using oslayer::HugePageSpan;
using oslayer::kHugePageBytes;

constexpr std::uintptr_t kMb = std::uintptr_t{1} << 20;

std::string hex(std::uintptr_t value) {
    std::ostringstream text;
    text << std::hex << value;
    return text.str();
}

std::string mapping(std::uintptr_t begin, std::uintptr_t end, const std::string& rest) {
    return hex(begin) + "-" + hex(end) + " " + rest + "\n";
}

TEST(HugePages, DenseSpansAreWholeHugePagesOfPrivateAnonymousMemoryInUse) {
    const std::uintptr_t base = std::uintptr_t{0x7f0000000000};
    // Resident small pages by huge page address; every page not named is wholly resident.
    std::map<std::uintptr_t, std::size_t> resident{
        {base + 40 * kMb, 384}, // three quarters: dense
        {base + 42 * kMb, 383}, // one page short: sparse
    };
    std::size_t asked = 0;
    const auto residentPages = [&](std::uintptr_t begin, std::size_t pages) {
        ++asked;
        EXPECT_EQ(pages, 512u);
        const auto found = resident.find(begin);
        return found == resident.end() ? pages : found->second;
    };
    struct Case {
        const char* what;
        std::string maps;
        std::vector<HugePageSpan> spans;
    };
    const std::vector<Case> cases{
        {"the heap, its unaligned ends left out",
         mapping(base + kMb, base + 7 * kMb + 4096, "rw-p 00000000 00:00 0          [heap]"),
         {{base + 2 * kMb, base + 6 * kMb}}},
        {"a nameless mapping",
         mapping(base + 8 * kMb, base + 12 * kMb, "rw-p 00000000 00:00 0"),
         {{base + 8 * kMb, base + 12 * kMb}}},
        {"neighbouring mappings join",
         mapping(base + 8 * kMb, base + 10 * kMb, "rw-p 00000000 00:00 0") +
             mapping(base + 10 * kMb, base + 12 * kMb, "rw-p 00000000 00:00 0"),
         {{base + 8 * kMb, base + 12 * kMb}}},
        {"a mapping smaller than a huge page",
         mapping(base + 12 * kMb, base + 13 * kMb, "rw-p 00000000 00:00 0"),
         {}},
        {"a file's data, shared memory, read-only memory and the stack are not touched",
         mapping(base + 14 * kMb, base + 18 * kMb, "rw-p 00001000 08:01 1234   /usr/lib/libexample.so") +
             mapping(base + 18 * kMb, base + 22 * kMb, "rw-s 00000000 00:05 77     /SYSV00000000 (deleted)") +
             mapping(base + 22 * kMb, base + 26 * kMb, "r--p 00000000 00:00 0") +
             mapping(base + 26 * kMb, base + 30 * kMb, "rw-p 00000000 00:00 0          [stack]"),
         {}},
        {"only the dense pages of a partly used mapping",
         mapping(base + 40 * kMb, base + 46 * kMb, "rw-p 00000000 00:00 0"),
         {{base + 40 * kMb, base + 42 * kMb}, {base + 44 * kMb, base + 46 * kMb}}},
        {"lines that are not mappings",
         "garbage\n-\nzz-yy rw-p 00000000 00:00 0\n" +
             mapping(base + 50 * kMb, base + 48 * kMb, "rw-p 00000000 00:00 0"),
         {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(oslayer::denseHugePageSpans(c.maps, residentPages), c.spans) << c.what;
    }
    // A reservation of terabytes is passed over without a look at its pages.
    asked = 0;
    EXPECT_TRUE(oslayer::denseHugePageSpans(
                    mapping(base, base + (std::uintptr_t{1} << 40), "rw-p 00000000 00:00 0"), residentPages)
                    .empty());
    EXPECT_EQ(asked, 0u);
}

// Hands each line that /proc/self/smaps gives about the mappings overlapping [begin, end) (their
// header lines aside) to onLine.
void forSmapsLinesOf(std::uintptr_t begin, std::uintptr_t end,
                     const std::function<void(const std::string&)>& onLine) {
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    bool inside = false;
    while (std::getline(smaps, line)) {
        std::uintptr_t from = 0;
        std::uintptr_t to = 0;
        char dash = 0;
        std::istringstream fields(line);
        if (fields >> std::hex >> from >> dash >> to && dash == '-') {
            inside = from < end && to > begin;
        } else if (inside) {
            onLine(line);
        }
    }
}

// The huge pages of [begin, end) in this process, as /proc/self/smaps counts them.
std::size_t hugeBytesIn(std::uintptr_t begin, std::uintptr_t end) {
    std::size_t bytes = 0;
    forSmapsLinesOf(begin, end, [&bytes](const std::string& line) {
        if (line.rfind("AnonHugePages:", 0) == 0) {
            bytes += std::stoull(line.substr(14)) * 1024;
        }
    });
    return bytes;
}

// A mapping of whole huge pages, aligned, every small page written (dense) or only the first of each
// huge page (sparse). Inaccessible pages on both sides keep it a mapping of its own, which smaps
// counts apart from its neighbours.
struct Block {
    explicit Block(std::size_t hugePages, bool dense)
        : bytes(hugePages * kHugePageBytes), reservedBytes(bytes + 2 * kHugePageBytes) {
        reserved = mmap(nullptr, reservedBytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        begin =
            (reinterpret_cast<std::uintptr_t>(reserved) + 4096 + kHugePageBytes - 1) & ~(kHugePageBytes - 1);
        mprotect(reinterpret_cast<void*>(begin), bytes, PROT_READ | PROT_WRITE);
        for (std::size_t offset = 0; offset < bytes; offset += dense ? 4096 : kHugePageBytes) {
            reinterpret_cast<volatile char*>(begin)[offset] = 1;
        }
    }
    ~Block() { munmap(reserved, reservedBytes); }
    std::size_t bytes;
    std::size_t reservedBytes;
    void* reserved = nullptr;
    std::uintptr_t begin = 0;
};

// Whether this kernel gathers at all (transparent huge pages built in and not switched off, Linux 6.1
// or later).
bool supportsGathering() {
    Block probe(1, true);
    return madvise(reinterpret_cast<void*>(probe.begin), probe.bytes, MADV_COLLAPSE) == 0;
}

// Gathers the process's memory until the block lies wholly in huge pages, or fifty times: on a busy
// machine the kernel may find no free 2 MB block at once; asked again, it compacts memory further.
// Returns the bytes the gatherings reported.
std::size_t gatherUntilHuge(const Block& block) {
    std::size_t gathered = 0;
    for (int attempt = 0; attempt < 50 && hugeBytesIn(block.begin, block.begin + block.bytes) < block.bytes;
         ++attempt) {
        gathered += oslayer::gatherIntoHugePages();
    }
    return gathered;
}

// The flags smaps gives the mapping that holds the address ("hg": marked for huge pages).
std::string mappingFlags(std::uintptr_t address) {
    std::string flags;
    forSmapsLinesOf(address, address + 1, [&flags](const std::string& line) {
        if (line.rfind("VmFlags:", 0) == 0) {
            flags = line.substr(8) + " ";
        }
    });
    return flags;
}

TEST(HugePages, ABlockOfHalfAHugePageOrMoreStartsOnOneAndIsMarkedForThemAndTheHeapTakesItBack) {
    // Two huge pages and a little (the little stays in small pages), and half of one, which is given
    // a whole one.
    const struct {
        std::size_t bytes;
        std::size_t hugePages;
    } blocks[] = {{2 * kHugePageBytes + 100, 2}, {kHugePageBytes / 2, 1}};
    for (const auto& [bytes, hugePages] : blocks) {
        SCOPED_TRACE(bytes);
        auto* block = static_cast<unsigned char*>(oslayer::allocateForHugePages(bytes));
        ASSERT_NE(block, nullptr);
        const auto begin = reinterpret_cast<std::uintptr_t>(block);
        EXPECT_EQ(begin % kHugePageBytes, 0u);
        for (std::uintptr_t huge = begin; huge < begin + hugePages * kHugePageBytes; huge += kHugePageBytes) {
            EXPECT_NE(mappingFlags(huge).find(" hg "), std::string::npos) << mappingFlags(huge);
        }
        // Every byte is the caller's.
        std::fill(block, block + bytes, 7);
        EXPECT_EQ(block[bytes - 1], 7);
        std::free(block);
    }

    void* small = oslayer::allocateForHugePages(100);
    ASSERT_NE(small, nullptr);
    std::free(small);
}

TEST(HugePages, TheProcesssSmallPagesGrowWithWhatItWritesAndShrinkAsTheyAreGathered) {
    const std::size_t before = oslayer::smallPageAnonymousBytes();
    ASSERT_GT(before, 0u);
    Block written(4, true);
    const std::size_t afterWriting = oslayer::smallPageAnonymousBytes();
    EXPECT_GE(afterWriting, before + written.bytes - kHugePageBytes);
    if (!supportsGathering()) {
        GTEST_SKIP() << "this kernel does not gather memory into huge pages (MADV_COLLAPSE)";
    }
    // Nothing in between allocates: a sanitizer's heap would put every allocation on fresh pages.
    bool collapsed = false;
    for (int attempt = 0; attempt < 50 && !collapsed; ++attempt) {
        collapsed = madvise(reinterpret_cast<void*>(written.begin), written.bytes, MADV_COLLAPSE) == 0;
    }
    const std::size_t afterGathering = oslayer::smallPageAnonymousBytes();
    ASSERT_EQ(hugeBytesIn(written.begin, written.begin + written.bytes), written.bytes);
    EXPECT_LE(afterGathering, afterWriting - written.bytes + kHugePageBytes);
}

TEST(HugePages, GatheringPutsDenseMemoryIntoHugePagesAndLeavesSparseMemoryAlone) {
    if (!supportsGathering()) {
        GTEST_SKIP() << "this kernel does not gather memory into huge pages (MADV_COLLAPSE)";
    }
    Block dense(2, true);
    Block sparse(2, false);
    // Where the system hands out huge pages at the first touch already, the sparse block may have
    // them from the start; the gathering must not add any.
    const std::size_t sparseBefore = hugeBytesIn(sparse.begin, sparse.begin + sparse.bytes);
    EXPECT_GE(gatherUntilHuge(dense), kHugePageBytes);
    EXPECT_EQ(hugeBytesIn(dense.begin, dense.begin + dense.bytes), dense.bytes);
    EXPECT_EQ(hugeBytesIn(sparse.begin, sparse.begin + sparse.bytes), sparseBefore);
    // What was written is still there.
    EXPECT_EQ(reinterpret_cast<volatile char*>(dense.begin)[dense.bytes - 4096], 1);
}

// Has the gatherer look at the memory and tells whether it gathered.
bool gatheredOnLooking(oslayer::HugePageGatherer& gatherer) {
    const unsigned before = gatherer.gatherings();
    gatherer.gatherIfSmallPagesGrew();
    gatherer.waitUntilIdle();
    return gatherer.gatherings() > before;
}

TEST(HugePages, TheGathererGathersOnlyWhenTheProcessHoldsAHugePageMoreInSmallPagesThanAfterItsLastRun) {
    oslayer::HugePageGatherer gatherer;
    // The first look measures from nothing; what it finds is the mark for the next.
    gatheredOnLooking(gatherer);
    EXPECT_FALSE(gatheredOnLooking(gatherer)) << "nothing grew";
    Block written(4, true);
    EXPECT_TRUE(gatheredOnLooking(gatherer));
    // The gathering set the mark to what the process held after it.
    EXPECT_FALSE(gatheredOnLooking(gatherer)) << "nothing grew since";
}

TEST(HugePages, TheGathererGathersAgainWhereHugePagesWereSplitWithoutTheProcessGrowing) {
    if (!supportsGathering()) {
        GTEST_SKIP() << "this kernel does not gather memory into huge pages (MADV_COLLAPSE)";
    }
    oslayer::HugePageGatherer gatherer;
    Block written(4, true);
    gatheredOnLooking(gatherer);
    gatherUntilHuge(written);
    ASSERT_EQ(hugeBytesIn(written.begin, written.begin + written.bytes), written.bytes);
    gatheredOnLooking(gatherer);
    EXPECT_FALSE(gatheredOnLooking(gatherer)) << "nothing changed";
    // A small page of each huge page made read-only and writable again: the kernel maps each of them
    // in small pages from then on, as it does where the C library hands a free page in the middle of
    // the heap back, while the process holds what it held. Nothing in between allocates: a
    // sanitizer's heap would put every allocation on fresh pages, and the process would grow.
    const std::size_t beforeSplitting = oslayer::smallPageAnonymousBytes();
    for (std::uintptr_t huge = written.begin; huge < written.begin + written.bytes; huge += kHugePageBytes) {
        mprotect(reinterpret_cast<void*>(huge + 4096), 4096, PROT_READ);
        mprotect(reinterpret_cast<void*>(huge + 4096), 4096, PROT_READ | PROT_WRITE);
    }
    ASSERT_GE(oslayer::smallPageAnonymousBytes(), beforeSplitting + written.bytes - kHugePageBytes)
        << "the huge pages were not split";
    EXPECT_TRUE(gatheredOnLooking(gatherer));
    EXPECT_FALSE(gatheredOnLooking(gatherer)) << "nothing changed since";
}

} // namespace
