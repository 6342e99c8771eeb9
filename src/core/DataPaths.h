#pragma once

#include <mutex>
#include <string>
#include <vector>

namespace tarn {

// Where data files are found: an ordered list of search folders (the data-variant overlays the
// application adds at start-up) tried before the plain name. Every layer finds its files here; the
// resource cache of the scene layer hands the same list out as its own.
class DataPaths {
public:
    // Made empty on the first call and never destroyed.
    static DataPaths& instance();

    // A file or a folder is present at the path.
    bool fileExists(const std::string& path);
    // The first search folder holding the name, joined with it; the name unchanged when none does.
    // Asks the file system on every call.
    std::string resolvePath(const std::string& name);
    void setSearchPaths(const std::vector<std::string>& paths);

    // The search folders in the order they are tried. The application appends its data-variant
    // folders here at start-up, before anything is resolved.
    std::vector<std::string> searchPaths;

private:
    DataPaths() = default;
    ~DataPaths() = default;
    DataPaths(const DataPaths&) = delete;
    DataPaths& operator=(const DataPaths&) = delete;

    std::mutex mutex;
};

} // namespace tarn
