// Linked into every program of the sanitizer (test) build, compiled without the sanitizers: puts the
// sanitizer runtime's own large tables on transparent huge pages.
//
// Why: the runtime is linked into each program and brings about 10 MB of zero-initialised tables (its
// stack depots, internal allocator, UBSan's type cache) in the program's .bss. The stack depot writes
// its hash table at random places from the first allocation on, and LeakSanitizer reads every page of
// it at exit, a page fault for each 4 KB page: about 2,500 faults in every process of the suite, even
// one that runs no test. On a virtual machine with shadow paging a page fault is dear, and faults of
// processes running at once do not run in parallel, so this fixed cost bounds the suite's wall time.
// With the tables on 2 MB pages they cost a few faults: an untouched 2 MB range is read as the kernel's
// huge zero page, and the first write maps one huge page (the 10 MB of tables in memory at most; the
// peak memory of a run measures the same as with 4 KB pages).
//
// A 2 MB range takes a huge page on a fault only while no 4 KB page is mapped in it, so the advice has
// to come before the runtime writes its tables. The runtime calls __asan_default_options at the very
// start of its initialisation, before it writes its tables: the earliest moment code of the program's own
// runs (a .preinit_array entry runs after the runtime's, which the compiler links first). It returns
// no options: the runtime keeps its defaults and what ASAN_OPTIONS sets, so nothing it detects changes.
//
// With transparent huge pages off ("never") every call here fails quietly and the tables stay on 4 KB
// pages as before.

#define _GNU_SOURCE
#include <stdint.h>
#include <sys/mman.h>

#ifndef MADV_COLLAPSE
#define MADV_COLLAPSE 25
#endif

// The linker's bounds of the program's zero-initialised data (.bss), the runtime's tables among it.
extern char __bss_start[];
extern char _end[];

enum { kHugePageBytes = 2 << 20 };

// A common symbol aligned on 2 MB: the linker places common symbols after all other zero-initialised
// data and aligns .bss as its most aligned member, so the data before this marker, the runtime's
// tables with it, starts and ends on 2 MB boundaries and fills whole huge pages. Without it the
// ranges at either end would be shared with the data before .bss or with nothing mapped at all, and
// would stay on 4 KB pages.
__attribute__((common, aligned(kHugePageBytes))) char tarn_huge_pages_end_of_zeroed_data;

const char* __asan_default_options(void) {
    const uintptr_t mask = kHugePageBytes - 1;
    const uintptr_t begin = ((uintptr_t)__bss_start + mask) & ~mask;
    const uintptr_t end = (uintptr_t)_end & ~mask;
    if (begin < end) {
        madvise((void*)begin, end - begin, MADV_HUGEPAGE);
        // Where the runtime's first steps (its flags, the program's name) already wrote a few 4 KB
        // pages in a range, the range is gathered into a huge page now, so that it does not go on in
        // 4 KB pages. A range with nothing mapped yet fails (EINVAL): the advice above covers it.
        for (uintptr_t range = begin; range < end; range += kHugePageBytes) {
            madvise((void*)range, kHugePageBytes, MADV_COLLAPSE);
        }
    }
    return "";
}
