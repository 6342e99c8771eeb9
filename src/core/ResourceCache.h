#pragma once

#include "render/PixelFormat.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace tinyxml2 {
class XMLDocument;
class XMLElement;
} // namespace tinyxml2

namespace tarn {

class Render;
class Texture;

// The one place where data files are found and loaded resources are kept for the rest of the run:
// XML documents, sprite frames, fonts, sound samples and the texture-format list. Nothing is evicted
// except through the two clearing operations. The loading screen's worker thread preloads through
// it while the main thread runs, so every operation holds one re-entrant lock from start to end.
class ResourceCache {
public:
    // Made empty on the first call and never destroyed.
    static ResourceCache& instance();

    // The renderer that makes textures; the window sets it once it has created one.
    void setRenderer(Render* newRenderer);
    // A new empty texture of the renderer (none before setRenderer).
    std::shared_ptr<Texture> createTexture();

    // A file or a folder is present at the path.
    bool fileExists(const std::string& path);
    // The first search folder holding the name, joined with it; the name unchanged when none does.
    // Asks the file system on every call.
    std::string resolvePath(const std::string& name);
    void setSearchPaths(const std::vector<std::string>& paths);

    // Reads "data/texture_formats.plist": texture name -> pixel format name.
    void loadTextureFormats();
    // The root element of the named XML document, read once and kept; none (logged once) when the
    // file is missing or does not parse. The element belongs to the cache.
    tinyxml2::XMLElement* getXml(const std::string& name);
    // Forgets every document; elements handed out before become invalid.
    void clearXmlCache();

    // The search folders in the order they are tried. The application appends its data-variant
    // folders here at start-up, before anything is resolved.
    std::vector<std::string> searchPaths;

private:
    ResourceCache();
    ~ResourceCache();
    ResourceCache(const ResourceCache&) = delete;
    ResourceCache& operator=(const ResourceCache&) = delete;

    // The pixel format listed for a texture name, RGBA8888 when none is.
    PixelFormat textureFormat(const std::string& name);

    std::recursive_mutex mutex;
    Render* renderer = nullptr;
    std::map<std::string, std::unique_ptr<tinyxml2::XMLDocument>> xmlDocuments;
    std::map<std::string, PixelFormat> textureFormats;
};

} // namespace tarn
