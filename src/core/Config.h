#pragma once

#include "core/Value.h"

#include <mutex>
#include <set>
#include <string>

namespace tarn {

// Read-only access to the game's configuration, "data/config.plist", by dotted key.
class Config {
public:
    // Made, and the file loaded, on first use; never freed.
    static Config& instance();

    // Resolves "data/config.plist" and reads it. A missing or unreadable file leaves every key NIL.
    void load();
    // Reads the configuration from a path that is already resolved. Loading again replaces every
    // value that earlier calls of get returned.
    void load(const std::string& path);

    // The value under a key such as "music.menu": each piece steps into the DICT entry of that name
    // (a missing one gives NIL); a piece met by a value that is not a DICT is passed over, so the key
    // a.b gives a's number when a holds one. Arrays are not indexed.
    const Value& get(const std::string& path) const;

    // The value under the key read as the kind the caller needs. A value of another kind (text or a
    // dictionary where a number belongs) gives the fallback, and one log line naming the file and the
    // key the first time it is read.
    long long integer(const std::string& path, long long fallback = 0) const;
    double real(const std::string& path, double fallback = 0.0) const;
    std::string text(const std::string& path, const std::string& fallback = std::string()) const;

private:
    Config();
    Config(const Config&) = delete;
    Config& operator=(const Config&) = delete;

    // Runs read on a reader that logs a key's damage only the first time the key is read.
    template <typename Read> auto readChecked(const std::string& path, Read read) const;

    Value root;
    std::string file;
    mutable std::mutex reportedLock;
    mutable std::set<std::string> reported;
};

} // namespace tarn
