#pragma once

#include "core/Value.h"
#include "render/PixelFormat.h"
#include "render/SpriteFrame.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tinyxml2 {
class XMLDocument;
class XMLElement;
} // namespace tinyxml2

namespace tarn {

class AudioSample;
class Font;
class Render;
class Texture;

// The one place where data files are found and loaded resources are kept for the rest of the run:
// XML documents, sprite frames, fonts, sound samples and the texture-format list. Nothing is evicted
// except through the two clearing operations.
//
// The loading screen's worker thread preloads through it while the main thread runs. A lock guards
// the maps only: files are read and decoded outside it, so the main thread never waits for the
// worker's decoding. Two threads asking for the same name at once may both read it; the first result
// stored is kept, and both get that one. Documents are decoded whole before they are stored (tinyxml2
// would otherwise decode in place on the first reading), so both threads may read one at once.
class ResourceCache {
public:
    // Made empty on the first call and never destroyed.
    static ResourceCache& instance();

    // The renderer that makes textures; the window sets it once it has created one.
    void setRenderer(Render* newRenderer);
    // A renderer is being destroyed: when it is the cache's, the cache makes no more textures. Waits
    // for a texture being made with it on another thread.
    void forgetRenderer(const Render* gone);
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
    // file is missing or does not parse. The element belongs to the cache; it is only to be read.
    tinyxml2::XMLElement* getXml(const std::string& name);
    // Forgets every document; elements handed out before become invalid.
    void clearXmlCache();
    // How many times documents were asked for so far: the mark forgetDocumentsUnusedSince takes.
    std::uint64_t documentRequests();
    // Forgets the documents not asked for since the mark was read, except those held elsewhere at
    // the moment (a worker reading one): a screen that goes lets go of the layouts only it read.
    // They are read again when asked for; elements handed out before from a forgotten document
    // become invalid.
    void forgetDocumentsUnusedSince(std::uint64_t mark);
    // The attributes of an element of a document the cache holds, read once as readAttributes reads
    // them and kept as long as the document: scene and action files are built from them without
    // reading the same text again. Null for an element of any other document (whose address a later
    // document may take).
    const std::map<std::string, Value>* cachedAttributes(const tinyxml2::XMLElement& element);

    // A new texture holding the bitmap of the file (resolved), in the pixel format listed for the name.
    // Not uploaded and not kept.
    std::shared_ptr<Texture> loadTexture(const std::string& name);
    // A copy of the frame of that name: an atlas sprite, or else the image file as one whole-texture
    // frame, read once and kept (a missing file is kept as a 0 x 0 frame).
    SpriteFrame getFrame(std::string_view name);
    // Registers every sprite of "data/atlases/<name>" as a frame under its "n", all sharing one
    // texture; returns a copy of the last sprite's frame, or an empty frame.
    SpriteFrame loadAtlas(const std::string& name);
    // loadAtlas, but only when the frame cache does not hold the atlas's last sprite already: a screen
    // that needs an atlas the loading screen has normally read asks for it without decoding it again.
    SpriteFrame ensureAtlas(const std::string& name);
    // Forgets every frame (the loading screen does so before preloading).
    void clearFrames();
    // Forgets the frames of those names (what one screen alone shows, when it goes): a texture that
    // nothing else holds is released, and a later getFrame reads the file again.
    void forgetFrames(const std::vector<std::string>& names);

    // The font of "data/fonts/<name>": ".ttf" names are kept per size, ".xml" bitmap fonts once for
    // every size; any other name, or a bitmap font that cannot be read, gives the default font.
    std::shared_ptr<Font> getFont(const std::string& name, float size);
    // The sample of a name, made by the audio engine on the first request (the name passed on
    // unresolved) and kept, also when the engine made none.
    std::shared_ptr<AudioSample> getSample(const std::string& name);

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
    // The named document, read, decoded and stored on the first request; a document that failed to
    // load has no element. Shared, so that it outlives a clearXmlCache while an atlas is read from it.
    std::shared_ptr<tinyxml2::XMLDocument> document(const std::string& name);

    // Guards the maps; never held across a file read, a decode or a call out of the
    // cache. The search folders are set before the loading worker starts and only read afterwards.
    std::mutex mutex;
    // Held shared while a texture is made, exclusively to change the renderer: a renderer that goes
    // waits for textures being made with it.
    std::shared_mutex rendererMutex;
    Render* renderer = nullptr;
    std::map<std::string, std::shared_ptr<tinyxml2::XMLDocument>> xmlDocuments;
    // For each document of xmlDocuments, the count of requests when it was last asked for.
    std::map<std::string, std::uint64_t> documentLastRequest;
    std::uint64_t requests = 0;
    // For each document of xmlDocuments, the attributes read so far, by element.
    std::unordered_map<const tinyxml2::XMLDocument*,
                       std::unordered_map<const tinyxml2::XMLElement*, std::map<std::string, Value>>>
        elementAttributes;
    // Found by any string type, so that a frame named in a document needs no string of its own.
    std::map<std::string, SpriteFrame, std::less<>> frames;
    std::map<std::pair<std::string, float>, std::shared_ptr<Font>> fonts;
    std::map<std::string, std::shared_ptr<AudioSample>> samples;
    std::map<std::string, PixelFormat> textureFormats;
};

} // namespace tarn
