#pragma once

#include "core/Value.h"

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

private:
    Config();
    Config(const Config&) = delete;
    Config& operator=(const Config&) = delete;

    Value root;
};

} // namespace tarn
