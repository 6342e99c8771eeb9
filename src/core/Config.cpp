#include "core/Config.h"

#include "core/ResourceCache.h"
#include "core/StringUtils.h"

namespace tarn {

namespace {
const char* const kConfigPath = "data/config.plist";
} // namespace

Config& Config::instance() {
    static Config* config = new Config();
    return *config;
}

Config::Config() {
    load();
}

void Config::load() {
    // Found like every data file, so a data variant's configuration wins over the base one.
    load(ResourceCache::instance().resolvePath(kConfigPath));
}

void Config::load(const std::string& path) {
    root = Value::fromPlistFile(path);
}

const Value& Config::get(const std::string& path) const {
    const Value* current = &root;
    for (const std::string& piece : split(path, ".")) {
        if (current->getKind() == Value::DICT) {
            current = &current->get(piece);
        }
    }
    return *current;
}

} // namespace tarn
