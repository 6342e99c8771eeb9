/*
 * Turns names into files and files into shared documents, textures, frames, fonts and samples. A
 * getter looks in its map under the mutex, releases it for the slow work, then locks again and
 * stores with emplace, returning whatever the map holds by then. Atlases and bitmap fonts get
 * their XML through document(), and textures are made through createTexture(), which has a lock of
 * its own for the renderer. The forgetting methods move entries into locals that outlive the lock,
 * so destructors run without it.
 */
#include "core/ResourceCache.h"

#include "core/XmlAttributes.h"

#include "audio/AudioEngine.h"
#include "audio/AudioSample.h"
#include "core/Log.h"
#include "core/StringUtils.h"
#include "core/Value.h"
#include "core/XmlAttributes.h"
#include "render/Bitmap.h"
#include "render/Render.h"
#include "render/Texture.h"
#include "render/fonts/BMFont.h"
#include "render/fonts/TTFFont.h"
#include "scene/UiDefaults.h"

#include <tinyxml2.h>

#include <cmath>
#include <filesystem>
#include <system_error>

namespace tarn {

ResourceCache& ResourceCache::instance() {
    // A local static is initialized once even when two threads make the first call together.
    static ResourceCache* cache = new ResourceCache();
    return *cache;
}

ResourceCache::ResourceCache() = default;
ResourceCache::~ResourceCache() = default;

namespace {

// tinyxml2 keeps names, values and text undecoded until their first reading, which then decodes them
// in place: reading a document writes into it. Reading every string once here, before the document is
// shared, leaves nothing for later readers to write.
void decodeEverything(tinyxml2::XMLNode* first) {
    // Siblings are walked by the loop and only children by recursion, so the stack grows with the
    // nesting depth, not with the number of elements. A document without nodes passes null and
    // ends at once.
    for (tinyxml2::XMLNode* node = first; node != nullptr; node = node->NextSibling()) {
        // The result is dropped on purpose: the call itself does the decoding.
        node->Value();
        if (const tinyxml2::XMLElement* element = node->ToElement()) {
            for (const tinyxml2::XMLAttribute* attribute = element->FirstAttribute(); attribute != nullptr;
                 attribute = attribute->Next()) {
                attribute->Name();
                attribute->Value();
            }
        }
        decodeEverything(node->FirstChild());
    }
}

} // namespace

void ResourceCache::setRenderer(Render* newRenderer) {
    std::unique_lock<std::shared_mutex> lock(rendererMutex);
    renderer = newRenderer;
}

void ResourceCache::forgetRenderer(const Render* gone) {
    std::unique_lock<std::shared_mutex> lock(rendererMutex);
    // A renderer set before the old one is destroyed stays in place, because only the one that
    // goes is cleared.
    if (renderer == gone) {
        renderer = nullptr;
    }
}

std::shared_ptr<Texture> ResourceCache::createTexture() {
    {
        // The lock lasts until the texture is made, as the return leaves the block only
        // afterwards. Being shared, it lets several threads make textures at once; the message
        // below is logged without it.
        std::shared_lock<std::shared_mutex> lock(rendererMutex);
        if (renderer != nullptr) {
            return renderer->createTexture();
        }
    }
    log("ResourceCache: no renderer to create a texture with");
    return nullptr;
}

bool ResourceCache::fileExists(const std::string& path) {
    std::error_code error;
    // The overload with an error code does not throw on a file system error; such a path counts as
    // absent.
    return std::filesystem::exists(path, error);
}

std::string ResourceCache::resolvePath(const std::string& name) {
    // Read without the lock: the folders are set at start-up, before the loading worker exists, and
    // only read afterwards (the application appends to the public list directly).
    for (const std::string& folder : searchPaths) {
        std::string candidate = folder;
        // Folders may be listed with or without the final slash: "hd" and "hd/" both give
        // "hd/a.png".
        if (candidate.empty() || candidate.back() != '/') {
            candidate += '/';
        }
        candidate += name;
        if (fileExists(candidate)) {
            return candidate;
        }
    }
    // An unchanged name is taken relative to the working directory. This also lets a path that was
    // resolved before pass through again, as getFrame and loadTexture do between them, as long as
    // no search folder holds the joined path.
    return name;
}

void ResourceCache::setSearchPaths(const std::vector<std::string>& paths) {
    // Has to run before other threads resolve names, since resolvePath does not take this mutex.
    std::lock_guard<std::mutex> lock(mutex);
    searchPaths = paths;
}

void ResourceCache::loadTextureFormats() {
    const Value formats = Value::fromPlistFile(resolvePath("data/texture_formats.plist"));
    // Anything but a dictionary leaves the formats listed so far as they are.
    if (formats.getKind() != Value::DICT) {
        return;
    }
    std::map<std::string, PixelFormat> listed;
    for (const std::string& key : formats.keys()) {
        const PixelFormat format = pixelFormatFromName(formats.get(key).toString());
        // An entry whose format name is not recognized is left out, so its texture gets the
        // default of textureFormat.
        if (format != PIXEL_FORMAT_NONE) {
            listed[key] = format;
        }
    }
    std::lock_guard<std::mutex> lock(mutex);
    for (const auto& [name, format] : listed) {
        // Merges into the list: a repeated name takes the new format, and names not in this file
        // keep theirs.
        textureFormats[name] = format;
    }
}

PixelFormat ResourceCache::textureFormat(const std::string& name) {
    std::lock_guard<std::mutex> lock(mutex);
    auto found = textureFormats.find(name);
    return found != textureFormats.end() ? found->second : PIXEL_FORMAT_RGBA8888;
}

std::shared_ptr<tinyxml2::XMLDocument> ResourceCache::document(const std::string& name) {
    {
        std::lock_guard<std::mutex> lock(mutex);
        auto found = xmlDocuments.find(name);
        if (found != xmlDocuments.end()) {
            // A hit counts as a request too; otherwise a document in steady use would look unused
            // to forgetDocumentsUnusedSince.
            documentLastRequest[name] = ++requests;
            return found->second;
        }
    }
    auto loaded = std::make_shared<tinyxml2::XMLDocument>(true, tinyxml2::PRESERVE_WHITESPACE);
    const bool parsed = loaded->LoadFile(resolvePath(name).c_str()) == tinyxml2::XML_SUCCESS;
    if (parsed) {
        decodeEverything(loaded->FirstChild());
    } else {
        // Drops any nodes parsed before the error, so callers can recognize a failed document by
        // its missing root element alone.
        loaded->Clear();
    }
    std::shared_ptr<tinyxml2::XMLDocument> kept;
    bool stored = false;
    {
        std::lock_guard<std::mutex> lock(mutex);
        // If another thread stored the name during the reading, emplace changes nothing: its
        // document is returned and this one is dropped.
        auto [where, inserted] = xmlDocuments.emplace(name, loaded);
        kept = where->second;
        stored = inserted;
        documentLastRequest[name] = ++requests;
        if (inserted) {
            // Creates the empty attribute table. Its presence is what tells cachedAttributes that
            // the document belongs to the cache.
            elementAttributes[loaded.get()];
        }
    }
    // A document that failed to load stays stored: the failure is reported once.
    if (stored && !parsed) {
        log("Can't open or parse: %s", name.c_str());
    }
    return kept;
}

tinyxml2::XMLElement* ResourceCache::getXml(const std::string& name) {
    // A failed load gives an empty document rather than a null pointer, so the call goes through
    // and returns null. The element stays valid through the cache's own reference, not through the
    // temporary one here.
    return document(name)->FirstChildElement();
}

void ResourceCache::clearXmlCache() {
    // Declared before the lock and therefore destroyed after it is released: freeing many
    // documents does not hold up other threads.
    std::map<std::string, std::shared_ptr<tinyxml2::XMLDocument>> gone;
    std::unordered_map<const tinyxml2::XMLDocument*,
                       std::unordered_map<const tinyxml2::XMLElement*, std::map<std::string, Value>>>
        goneAttributes;
    std::lock_guard<std::mutex> lock(mutex);
    gone.swap(xmlDocuments);
    // The tables must go together with the documents: they are keyed by address, and a new
    // document could take an old one's.
    goneAttributes.swap(elementAttributes);
    // The request counter is not reset, so marks taken earlier still compare correctly with later
    // requests.
    documentLastRequest.clear();
}

std::uint64_t ResourceCache::documentRequests() {
    std::lock_guard<std::mutex> lock(mutex);
    return requests;
}

void ResourceCache::forgetDocumentsUnusedSince(std::uint64_t mark) {
    // Released after the lock.
    std::vector<std::shared_ptr<tinyxml2::XMLDocument>> gone;
    std::vector<std::unordered_map<const tinyxml2::XMLElement*, std::map<std::string, Value>>> goneAttributes;
    std::lock_guard<std::mutex> lock(mutex);
    for (auto document = xmlDocuments.begin(); document != xmlDocuments.end();) {
        auto used = documentLastRequest.find(document->first);
        // With a mark of 7, a document last asked for as request 7 may go, while one asked for
        // afterwards has at least 8 and stays.
        const bool recent = used != documentLastRequest.end() && used->second > mark;
        // Held elsewhere: its attributes may be being read.
        if (recent || document->second.use_count() > 1) {
            ++document;
            continue;
        }
        auto attributes = elementAttributes.find(document->second.get());
        if (attributes != elementAttributes.end()) {
            goneAttributes.push_back(std::move(attributes->second));
            elementAttributes.erase(attributes);
        }
        if (used != documentLastRequest.end()) {
            documentLastRequest.erase(used);
        }
        gone.push_back(std::move(document->second));
        // Erasing yields the next entry, which is why the loop header does not advance.
        document = xmlDocuments.erase(document);
    }
}

const std::map<std::string, Value>* ResourceCache::cachedAttributes(const tinyxml2::XMLElement& element) {
    const tinyxml2::XMLDocument* owner = element.GetDocument();
    {
        std::lock_guard<std::mutex> lock(mutex);
        auto document = elementAttributes.find(owner);
        if (document == elementAttributes.end()) {
            return nullptr;
        }
        auto found = document->second.find(&element);
        if (found != document->second.end()) {
            return &found->second;
        }
    }
    // Read without the lock, so two threads may read the same element; the emplace below keeps the
    // first result and both get a pointer to it.
    std::map<std::string, Value> read = readAttributes(element);
    std::lock_guard<std::mutex> lock(mutex);
    // Searched again because the table may have been removed while the lock was released.
    auto document = elementAttributes.find(owner);
    if (document == elementAttributes.end()) {
        return nullptr;
    }
    // Entries stay where they are while their document is held: the pointer outlives the lock.
    return &document->second.emplace(&element, std::move(read)).first->second;
}

std::shared_ptr<Texture> ResourceCache::loadTexture(const std::string& name) {
    // Comes first so that no file is decoded when there is no renderer.
    std::shared_ptr<Texture> texture = createTexture();
    if (!texture) {
        return nullptr;
    }
    // The file is found by its resolved path, but the format is looked up under the name as passed
    // in. An atlas image is therefore listed as "data/atlases/a.png", while a single image found
    // in the folder "hd" is listed as "hd/a.png".
    texture->setBitmap(std::make_shared<Bitmap>(resolvePath(name), textureFormat(name)));
    return texture;
}

SpriteFrame ResourceCache::getFrame(std::string_view name) {
    {
        std::lock_guard<std::mutex> lock(mutex);
        auto found = frames.find(name);
        if (found != frames.end()) {
            return found->second;
        }
    }
    // The pixel format is the one listed under the resolved path.
    const std::string path(name);
    const SpriteFrame frame(loadTexture(resolvePath(path)));
    std::lock_guard<std::mutex> lock(mutex);
    // A frame stored under this name in the meantime, by another thread or by an atlas, wins over
    // the one just read.
    return frames.emplace(path, frame).first->second;
}

SpriteFrame ResourceCache::loadAtlas(const std::string& name) {
    SpriteFrame result;
    const std::string path = "data/atlases/" + name;
    // Held for the whole reading: a clearXmlCache meanwhile does not take it away.
    const std::shared_ptr<tinyxml2::XMLDocument> atlas = document(path);
    const tinyxml2::XMLElement* root = atlas->FirstChildElement();
    if (root == nullptr) {
        return result;
    }
    float scale = 1.0f;
    if (root->Attribute("scale") != nullptr) {
        // Text that is not a number reads as 0 and is refused along with zero, negative and
        // infinite values; the scale then stays 1.
        const float density = root->FloatAttribute("scale", 0.0f);
        if (density > 0.0f && std::isfinite(density)) {
            // The attribute is a density, the frames take its inverse: 2 gives a scale of 0.5.
            scale = 1.0f / density;
        } else {
            log("Atlas %s: \"scale\" must be a positive number: %s", name.c_str(), root->Attribute("scale"));
        }
    }
    const char* imagePath = root->Attribute("imagePath");
    if (imagePath == nullptr) {
        return result;
    }
    // One texture for the whole atlas: the loading screen uploads it once through any of its frames.
    const std::shared_ptr<Texture> texture = loadTexture(std::string("data/atlases/") + imagePath);
    // Frames are built here without the lock and registered below in one locked step, so no other
    // thread finds an atlas half registered.
    std::vector<std::pair<std::string, SpriteFrame>> sprites;
    for (const tinyxml2::XMLElement* sprite = root->FirstChildElement("sprite"); sprite != nullptr;
         sprite = sprite->NextSiblingElement("sprite")) {
        const char* spriteName = sprite->Attribute("n");
        if (spriteName == nullptr) {
            log("Atlas %s: a sprite without \"n\" is skipped", name.c_str());
            continue;
        }
        sprites.emplace_back(spriteName, SpriteFrame(texture, sprite, scale));
    }
    if (sprites.empty()) {
        return result;
    }
    std::lock_guard<std::mutex> lock(mutex);
    for (const auto& [spriteName, frame] : sprites) {
        // Unlike getFrame, this replaces a frame already stored under the name; of two sprites
        // with the same "n", the later one stays.
        frames[spriteName] = frame;
    }
    return sprites.back().second;
}

SpriteFrame ResourceCache::ensureAtlas(const std::string& name) {
    const std::shared_ptr<tinyxml2::XMLDocument> atlas = document("data/atlases/" + name);
    const tinyxml2::XMLElement* root = atlas->FirstChildElement();
    const tinyxml2::XMLElement* last = root != nullptr ? root->LastChildElement("sprite") : nullptr;
    // Without a root, a sprite or an "n" on the last sprite there is nothing to look up, and the
    // atlas goes through loadAtlas every time.
    if (const char* lastName = last != nullptr ? last->Attribute("n") : nullptr) {
        std::lock_guard<std::mutex> lock(mutex);
        auto found = frames.find(std::string_view(lastName));
        if (found != frames.end()) {
            return found->second;
        }
    }
    return loadAtlas(name);
}

void ResourceCache::clearFrames() {
    // Outlives the lock below, as in forgetFrames.
    std::map<std::string, SpriteFrame, std::less<>> gone;
    std::lock_guard<std::mutex> lock(mutex);
    gone.swap(frames);
}

void ResourceCache::forgetFrames(const std::vector<std::string>& names) {
    // Released after the lock: a texture that goes may call into the renderer.
    std::vector<SpriteFrame> gone;
    std::lock_guard<std::mutex> lock(mutex);
    for (const std::string& name : names) {
        // A name that is not stored, or that comes a second time in the list, is passed over.
        auto found = frames.find(name);
        if (found != frames.end()) {
            gone.push_back(std::move(found->second));
            frames.erase(found);
        }
    }
}

std::shared_ptr<Font> ResourceCache::getFont(const std::string& name, float size) {
    const std::string path = "data/fonts/" + name;
    const std::string extension = split(path, ".").back();
    // The size is part of the key only for "ttf": such a font at 12 and at 20 makes two entries,
    // while an "xml" font has the one key with size 0.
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
        // Holds the document while the font is built from its root, even if the XML cache is
        // cleared meanwhile.
        const std::shared_ptr<tinyxml2::XMLDocument> description = document(path);
        if (const tinyxml2::XMLElement* root = description->FirstChildElement()) {
            font = std::make_shared<BMFont>(root, path);
        }
    } else if (extension == "ttf") {
        // Not looked up in the search folders; a missing file still makes an (empty) font.
        font = std::make_shared<TTFFont>(path, size);
    }
    if (!font) {
        // Not kept: the next request asks again, and gets whatever is the default by then.
        return UiDefaults::instance().font;
    }
    std::lock_guard<std::mutex> lock(mutex);
    return fonts.emplace(key, font).first->second;
}

std::shared_ptr<AudioSample> ResourceCache::getSample(const std::string& name) {
    {
        std::lock_guard<std::mutex> lock(mutex);
        auto found = samples.find(name);
        if (found != samples.end()) {
            return found->second;
        }
    }
    log("getSample %s", name.c_str());
    // The engine is called without the mutex, so two threads may each have a sample made; the one
    // stored second is dropped.
    std::shared_ptr<AudioSample> sample(AudioEngine::instance().createSample(name));
    std::lock_guard<std::mutex> lock(mutex);
    return samples.emplace(name, sample).first->second;
}

} // namespace tarn
