#pragma once

// What the hand-run benchmark programs share: their counted arguments and their percentiles.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <unistd.h>
#include <vector>

namespace tarn_benchmark {

// A whole positive decimal count, the entire argument.
inline bool parseCount(const char* text, long& value) {
    char* end = nullptr;
    value = std::strtol(text, &end, 10);
    return end != text && *end == '\0' && value > 0;
}

// The optional counts that follow the program's name, in order: false when one is not a count or
// there are more arguments than counts.
inline bool parseCounts(int argc, char** argv, std::initializer_list<long*> counts) {
    if (argc < 1 || static_cast<size_t>(argc - 1) > counts.size()) {
        return false;
    }
    int index = 1;
    for (long* count : counts) {
        if (index < argc && !parseCount(argv[index], *count)) {
            return false;
        }
        ++index;
    }
    return true;
}

// Takes a leading flag (say "--device") off the arguments (the program's name moves up in its place):
// true when it was there, so that the counts that follow read as they would without it.
inline bool takeLeadingFlag(int& argc, char**& argv, const char* flag) {
    if (argc < 2 || std::strcmp(argv[1], flag) != 0) {
        return false;
    }
    argv[1] = argv[0];
    --argc;
    ++argv;
    return true;
}

// The value below which the given share of the measurements lies (1.0: the worst); values non-empty.
inline double percentile(std::vector<double> values, double share) {
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<size_t>(share * values.size()))];
}

// The resident size now, from /proc/self/statm; 0 when it cannot be read.
inline long residentKilobytes() {
    long pages = 0;
    long resident = 0;
    if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) {
            resident = 0;
        }
        std::fclose(statm);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

} // namespace tarn_benchmark
