#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

namespace tarn {

class ByteBuffer;
class Font;

// The fonts of "data/fonts/", made on the first request and kept for the rest of the run.
class FontCache {
public:
    // Made empty on the first call and never destroyed.
    static FontCache& instance();

    // The font of "data/fonts/<name>": ".ttf" names are kept per size (a file read whole is read once,
    // and its bytes make every size), ".xml" bitmap fonts once for every size. Null for any other name
    // and for a bitmap font that cannot be read; nothing is kept then, so the next request asks again.
    std::shared_ptr<Font> getFont(const std::string& name, float size);

private:
    FontCache() = default;
    ~FontCache() = default;
    FontCache(const FontCache&) = delete;
    FontCache& operator=(const FontCache&) = delete;

    // Guards the maps; never held while a font is made.
    std::mutex mutex;
    std::map<std::pair<std::string, float>, std::shared_ptr<Font>> fonts;
    // The bytes of the TrueType files read whole so far, by path: each is read once a run.
    std::map<std::string, std::shared_ptr<const ByteBuffer>> fontFiles;
};

} // namespace tarn
