#include "scene/SceneFile.h"

#include "core/Log.h"
#include "core/ResourceCache.h"
#include "core/Value.h"

#include <algorithm>
#include <exception>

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
            log("Node: more than %zu files included in loading \"%s\" (at \"%s\" in %s); the rest are not loaded",
                maxIncludes, files.front().c_str(), path.c_str(), current().c_str());
        }
        return;
    }
    ++used.includes;
    files.push_back(path);
    entered = true;
}

SceneFile::Include::~Include() {
    if (entered) {
        chain().pop_back();
    }
}

tinyxml2::XMLElement* SceneFile::root(const std::string& path) {
    return ResourceCache::instance().getXml(path);
}

bool SceneFile::parseNumber(const std::string& text, float& number) {
    try {
        number = Value(text).asFloat();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

std::string SceneFile::current() {
    const std::vector<std::string>& files = chain();
    return files.empty() ? std::string("(no file)") : files.back();
}

} // namespace tarn
