#include "core/DataPaths.h"

#include <filesystem>
#include <system_error>

namespace tarn {

DataPaths& DataPaths::instance() {
    static DataPaths* paths = new DataPaths();
    return *paths;
}

bool DataPaths::fileExists(const std::string& path) {
    std::error_code error;
    return std::filesystem::exists(path, error);
}

std::string DataPaths::resolvePath(const std::string& name) {
    // Read without the lock: the folders are set at start-up, before the loading worker exists, and
    // only read afterwards (the application appends to the public list directly).
    for (const std::string& folder : searchPaths) {
        std::string candidate = folder;
        if (candidate.empty() || candidate.back() != '/') {
            candidate += '/';
        }
        candidate += name;
        if (fileExists(candidate)) {
            return candidate;
        }
    }
    return name;
}

void DataPaths::setSearchPaths(const std::vector<std::string>& paths) {
    std::lock_guard<std::mutex> lock(mutex);
    searchPaths = paths;
}

} // namespace tarn
