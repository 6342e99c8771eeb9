#pragma once

#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace tarn {

// The data files that are there but could not be read (a layout or a font cut short, garbled or
// denied), gathered from whichever reader met them on whichever thread, each once for the whole run:
// the game tells the player of each once, while the log tells of every failed read. A file that is
// simply missing is not one of them: a missing optional file is normal.
class UnreadableFiles {
public:
    // Made empty on the first call and never destroyed.
    static UnreadableFiles& instance();

    // Records the file; false when it was recorded before in this run.
    bool report(const std::string& path);
    // The files recorded since the last call, in the order they were recorded.
    std::vector<std::string> takeNew();
    // Whether the file was recorded in this run.
    bool contains(const std::string& path);

private:
    UnreadableFiles() = default;
    ~UnreadableFiles() = default;
    UnreadableFiles(const UnreadableFiles&) = delete;
    UnreadableFiles& operator=(const UnreadableFiles&) = delete;

    std::mutex mutex;
    std::set<std::string> recorded;
    std::vector<std::string> fresh;
};

} // namespace tarn
