/*
 * Loads one property list into a value tree and answers dotted-key lookups from it. The typed
 * getters share one path: readChecked notes the key, get walks the tree, and a StoredReader turns
 * the result into the wanted kind or the fallback.
 */
#include "core/Config.h"

#include "core/DataPaths.h"
#include "core/StoredValue.h"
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
    // The search folders must be set before the first call of instance(), or this load misses the
    // variants.
    load();
}

void Config::load() {
    // Found like every data file, so a data variant's configuration wins over the base one.
    load(DataPaths::instance().resolvePath(kConfigPath));
}

void Config::load(const std::string& path) {
    root = Value::fromPlistFile(path);
    file = path;
    std::lock_guard<std::mutex> guard(reportedLock);
    // Damage in the newly loaded file is logged afresh, even for keys already read.
    reported.clear();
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

// The deduced return type requires this definition to stand above its callers.
template <typename Read> auto Config::readChecked(const std::string& path, Read read) const {
    bool first = false;
    {
        std::lock_guard<std::mutex> guard(reportedLock);
        // The key counts as reported even if its first read succeeds, so reading it later as
        // another kind logs nothing.
        first = reported.insert(path).second;
    }
    // A key read at every move must not fill the log: later reads give the same answer unlogged.
    StoredReader reader("Config " + file, first);
    return read(reader, get(path));
}

long long Config::integer(const std::string& path, long long fallback) const {
    return readChecked(path, [&](StoredReader& reader, const Value& value) {
        return reader.integer(value, path, fallback);
    });
}

double Config::real(const std::string& path, double fallback) const {
    return readChecked(
        path, [&](StoredReader& reader, const Value& value) { return reader.real(value, path, fallback); });
}

std::string Config::text(const std::string& path, const std::string& fallback) const {
    return readChecked(
        path, [&](StoredReader& reader, const Value& value) { return reader.text(value, path, fallback); });
}

} // namespace tarn
