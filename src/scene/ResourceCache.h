#pragma once

#include "render/SpriteFrame.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tinyxml2 {
class XMLElement;
} // namespace tinyxml2

namespace tarn {

class AudioSample;
class Font;
class Render;
class Texture;
class Value;

// The one place where data files are found and loaded resources are kept for the rest of the run:
// XML documents, sprite frames, fonts, sound samples and the texture-format list. Nothing is evicted
// except through the clearing and forgetting operations.
//
// Each kind is kept by the layer that makes it, where lower layers reach it: the search folders by
// DataPaths and the documents by DocumentStore (core), textures and frames by FrameCache (render),
// fonts by FontCache (fonts), samples by SampleCache (audio). This is their one door for the scenes,
// the widgets and the game; it keeps no state of its own. The loading screen's worker thread preloads
// through it while the main thread runs; each part locks its own maps only, never a file read or a
// decode.
class ResourceCache {
public:
    // Made on the first call and never destroyed.
    static ResourceCache& instance();

    // The renderer that makes textures; the window sets it once it has created one.
    void setRenderer(Render* newRenderer);
    // A renderer is being destroyed: when it is the cache's, the cache makes no more textures.
    void forgetRenderer(const Render* gone);
    // A new empty texture of the renderer (none before setRenderer).
    std::shared_ptr<Texture> createTexture();

    // A file or a folder is present at the path.
    bool fileExists(const std::string& path);
    // The first search folder holding the name, joined with it; the name unchanged when none does.
    std::string resolvePath(const std::string& name);
    void setSearchPaths(const std::vector<std::string>& paths);

    // Reads "data/texture_formats.plist": texture name -> pixel format name.
    void loadTextureFormats();
    // The root element of the named XML document, read once and kept; none (logged once) when the
    // file is missing or does not parse. The element belongs to the cache; it is only to be read.
    tinyxml2::XMLElement* getXml(const std::string& name);
    // Forgets every document; elements handed out before become invalid.
    void clearXmlCache();
    // How many times documents were asked for so far: the mark forgetDocumentsUnusedSince takes.
    std::uint64_t documentRequests();
    // Forgets the documents not asked for since the mark, except those held elsewhere at the moment.
    void forgetDocumentsUnusedSince(std::uint64_t mark);
    // The attributes of an element of a document the cache holds, read once and kept as long as the
    // document; null for an element of any other document.
    const std::map<std::string, Value>* cachedAttributes(const tinyxml2::XMLElement& element);

    // A new texture holding the bitmap of the file (resolved), in the pixel format listed for the name.
    std::shared_ptr<Texture> loadTexture(const std::string& name);
    // A copy of the frame of that name: an atlas sprite, or else the image file as one whole-texture
    // frame, read once and kept.
    SpriteFrame getFrame(std::string_view name);
    // Registers every sprite of "data/atlases/<name>" as a frame under its "n"; returns a copy of the
    // last sprite's frame, or an empty frame.
    SpriteFrame loadAtlas(const std::string& name);
    // loadAtlas, but only when the atlas's last sprite is not held already.
    SpriteFrame ensureAtlas(const std::string& name);
    // Forgets every frame (the loading screen does so before preloading).
    void clearFrames();
    // Forgets the frames of those names; a later getFrame reads the file again.
    void forgetFrames(const std::vector<std::string>& names);

    // The font of "data/fonts/<name>": ".ttf" names are kept per size, ".xml" bitmap fonts once for
    // every size; any other name, or a bitmap font that cannot be read, gives the default font of
    // UiDefaults (not kept: the next request gets whatever is the default by then).
    std::shared_ptr<Font> getFont(const std::string& name, float size);
    // The sample of a name, made by the audio engine on the first request and kept.
    std::shared_ptr<AudioSample> getSample(const std::string& name);

    // The search folders in the order they are tried (DataPaths' own list). The application appends
    // its data-variant folders here at start-up, before anything is resolved.
    std::vector<std::string>& searchPaths;

private:
    ResourceCache();
    ~ResourceCache() = default;
    ResourceCache(const ResourceCache&) = delete;
    ResourceCache& operator=(const ResourceCache&) = delete;
};

} // namespace tarn
