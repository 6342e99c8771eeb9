/*
 * Reads scene files under limits on recursion, depth and total includes, and parses their number
 * attributes. Each Include object pushes its path on one shared stack when accepted and pops it on
 * destruction, so nested Includes must end in reverse order. Finding the stack empty marks a new
 * load from the top, which resets the shared budget.
 */
#include "scene/SceneFile.h"

#include "core/Log.h"
#include "scene/ResourceCache.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

namespace tarn {

std::vector<std::string>& SceneFile::chain() {
    static std::vector<std::string> files;
    return files;
}

SceneFile::Budget& SceneFile::budget() {
    static Budget used;
    return used;
}

SceneFile::Include::Include(const std::string& path) {
    std::vector<std::string>& files = chain();
    Budget& used = budget();
    if (files.empty()) {
        used = Budget();
    }
    if (std::find(files.begin(), files.end(), path) != files.end()) {
        log("Node: \"%s\" includes itself (in %s); not loaded again", path.c_str(), current().c_str());
        return;
    }
    if (files.size() >= maxDepth) {
        log("Node: includes nested deeper than %zu at \"%s\" (in %s); not loaded", maxDepth, path.c_str(),
            current().c_str());
        return;
    }
    if (used.includes >= maxIncludes) {
        if (!used.reported) {
            used.reported = true;
            log("Node: more than %zu files included in loading \"%s\" (at \"%s\" in %s); the rest are not "
                "loaded",
                maxIncludes, files.front().c_str(), path.c_str(), current().c_str());
        }
        return;
    }
    // Counts up only: siblings already finished still use the budget.
    ++used.includes;
    files.push_back(path);
    entered = true;
}

SceneFile::Include::~Include() {
    // A refused Include pushed nothing; popping for it would drop the file that encloses it.
    if (entered) {
        chain().pop_back();
    }
}

tinyxml2::XMLElement* SceneFile::root(const std::string& path) {
    return ResourceCache::instance().getXml(path);
}

bool SceneFile::parseNumber(const std::string& text, float& number) {
    // What std::stof takes (a leading number after white space, the rest ignored; nothing out of
    // range), without building a value and catching its exception for every attribute.
    const char* start = text.c_str();
    char* end = nullptr;
    const int saved = errno;
    // strtof sets errno only on failure, so a stale ERANGE would reject a good number. "12px"
    // gives 12, while "px" leaves end at start and number untouched.
    errno = 0;
    const float parsed = std::strtof(start, &end);
    const bool read = end != start && errno != ERANGE;
    errno = saved;
    if (read) {
        number = parsed;
    }
    return read;
}

std::string SceneFile::current() {
    const std::vector<std::string>& files = chain();
    return files.empty() ? std::string("(no file)") : files.back();
}

} // namespace tarn
