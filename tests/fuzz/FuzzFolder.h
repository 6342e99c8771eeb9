#pragma once

// The folder a fuzz target writes its files to: made at its first use and removed, with everything in
// it, at the end of the run. In memory where there is such a file system, so that the fsyncs of every
// save, several an input, cost nothing.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace fuzz_support {

// Never freed: the at-exit removal needs it.
inline const std::string& runFolder() {
    static const std::string* folder = [] {
        const std::filesystem::path base = ::access("/dev/shm", W_OK) == 0
                                               ? std::filesystem::path("/dev/shm")
                                               : std::filesystem::temp_directory_path();
        std::string pattern = (base / "fuzz-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) {
            std::abort();
        }
        auto* path = new std::string(pattern);
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(runFolder(), ignored);
        });
        return path;
    }();
    return *folder;
}

} // namespace fuzz_support
