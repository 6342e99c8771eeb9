#include "render/fonts/FontCache.h"

#include "core/ByteBuffer.h"
#include "core/DocumentStore.h"
#include "core/StringUtils.h"
#include "render/fonts/BMFont.h"
#include "render/fonts/TTFFont.h"

#include <tinyxml2.h>

namespace tarn {

FontCache& FontCache::instance() {
    static FontCache* cache = new FontCache();
    return *cache;
}

std::shared_ptr<Font> FontCache::getFont(const std::string& name, float size) {
    const std::string path = "data/fonts/" + name;
    const std::string extension = split(path, ".").back();
    const std::pair<std::string, float> key(path, extension == "ttf" ? size : 0.0f);
    {
        std::lock_guard<std::mutex> lock(mutex);
        auto found = fonts.find(key);
        if (found != fonts.end()) {
            return found->second;
        }
    }
    std::shared_ptr<Font> font;
    if (extension == "xml") {
        const std::shared_ptr<tinyxml2::XMLDocument> description = DocumentStore::instance().document(path);
        if (const tinyxml2::XMLElement* root = description->FirstChildElement()) {
            font = std::make_shared<BMFont>(root, path);
        }
    } else if (extension == "ttf") {
        // Not looked up in the search folders; a missing file still makes an (empty) font. The bytes
        // of a file read whole are kept, so that every further size is made from them.
        std::shared_ptr<const ByteBuffer> file;
        {
            std::lock_guard<std::mutex> lock(mutex);
            auto found = fontFiles.find(path);
            if (found != fontFiles.end()) {
                file = found->second;
            }
        }
        font = std::make_shared<TTFFont>(path, size, file);
        if (file) {
            std::lock_guard<std::mutex> lock(mutex);
            fontFiles.emplace(path, file);
        }
    }
    if (!font) {
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(mutex);
    return fonts.emplace(key, font).first->second;
}

} // namespace tarn
