#include "core/UnreadableFiles.h"

#include <utility>

namespace tarn {

UnreadableFiles& UnreadableFiles::instance() {
    static UnreadableFiles* files = new UnreadableFiles();
    return *files;
}

bool UnreadableFiles::report(const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex);
    if (!recorded.insert(path).second) {
        return false;
    }
    fresh.push_back(path);
    return true;
}

std::vector<std::string> UnreadableFiles::takeNew() {
    std::vector<std::string> taken;
    std::lock_guard<std::mutex> lock(mutex);
    taken.swap(fresh);
    return taken;
}

bool UnreadableFiles::contains(const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex);
    return recorded.count(path) != 0;
}

} // namespace tarn
