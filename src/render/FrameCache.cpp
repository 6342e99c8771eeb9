/*
 * Turns image files and atlas documents into sprite frames kept by name. getFrame and loadAtlas
 * both go through loadTexture, which gets an empty texture from the renderer and gives it the
 * decoded bitmap in the listed format, so loadTextureFormats has to run before a load for its list
 * to count there. One lock guards the frame and format maps, the other keeps the renderer from
 * changing while it makes a texture. Images are decoded with the map lock free, so two threads may
 * decode the same one at once.
 */
#include "render/FrameCache.h"

#include "core/DataPaths.h"
#include "core/DocumentStore.h"
#include "core/Log.h"
#include "core/Value.h"
#include "render/Bitmap.h"
#include "render/Render.h"
#include "render/Texture.h"

#include <tinyxml2.h>

#include <cmath>
#include <utility>

namespace tarn {

FrameCache& FrameCache::instance() {
    static FrameCache* cache = new FrameCache();
    return *cache;
}

void FrameCache::setRenderer(Render* newRenderer) {
    std::unique_lock<std::shared_mutex> lock(rendererMutex);
    renderer = newRenderer;
}

void FrameCache::forgetRenderer(const Render* gone) {
    std::unique_lock<std::shared_mutex> lock(rendererMutex);
    // Compared first, so that a renderer that goes after its successor was set does not unset the
    // successor.
    if (renderer == gone) {
        renderer = nullptr;
    }
}

std::shared_ptr<Texture> FrameCache::createTexture() {
    {
        std::shared_lock<std::shared_mutex> lock(rendererMutex);
        if (renderer != nullptr) {
            return renderer->createTexture();
        }
    }
    log("ResourceCache: no renderer to create a texture with");
    return nullptr;
}

void FrameCache::loadTextureFormats() {
    const Value formats =
        Value::fromPlistFile(DataPaths::instance().resolvePath("data/texture_formats.plist"));
    if (formats.getKind() != Value::DICT) {
        return;
    }
    // Gathered before the lock is taken, so other threads do not wait for the parsing. A name
    // whose format is unknown is left out and so falls back to RGBA8888.
    std::map<std::string, PixelFormat> listed;
    for (const std::string& key : formats.keys()) {
        const PixelFormat format = pixelFormatFromName(formats.get(key).toString());
        if (format != PIXEL_FORMAT_NONE) {
            listed[key] = format;
        }
    }
    std::lock_guard<std::mutex> lock(mutex);
    // Merged into the entries of earlier calls: a name listed again takes the new format, one no
    // longer listed keeps its old one.
    for (const auto& [name, format] : listed) {
        textureFormats[name] = format;
    }
}

PixelFormat FrameCache::textureFormat(const std::string& name) {
    std::lock_guard<std::mutex> lock(mutex);
    auto found = textureFormats.find(name);
    return found != textureFormats.end() ? found->second : PIXEL_FORMAT_RGBA8888;
}

std::shared_ptr<Texture> FrameCache::loadTexture(const std::string& name) {
    std::shared_ptr<Texture> texture = createTexture();
    if (!texture) {
        return nullptr;
    }
    // A file that cannot be read still gives a texture here, holding an empty 0 x 0 bitmap.
    texture->setBitmap(
        std::make_shared<Bitmap>(DataPaths::instance().resolvePath(name), textureFormat(name)));
    return texture;
}

SpriteFrame FrameCache::getFrame(std::string_view name) {
    {
        std::lock_guard<std::mutex> lock(mutex);
        auto found = frames.find(name);
        if (found != frames.end()) {
            return found->second;
        }
    }
    // The pixel format is the one listed under the resolved path.
    const std::string path(name);
    const SpriteFrame frame(loadTexture(DataPaths::instance().resolvePath(path)));
    std::lock_guard<std::mutex> lock(mutex);
    // emplace leaves an existing entry alone: when another thread has kept this name meanwhile,
    // its frame is returned and the one made here is dropped.
    return frames.emplace(path, frame).first->second;
}

SpriteFrame FrameCache::loadAtlas(const std::string& name) {
    SpriteFrame result;
    const std::string path = "data/atlases/" + name;
    // Held for the whole reading: a clearXmlCache meanwhile does not take it away.
    const std::shared_ptr<tinyxml2::XMLDocument> atlas = DocumentStore::instance().document(path);
    const tinyxml2::XMLElement* root = atlas->FirstChildElement();
    if (root == nullptr) {
        return result;
    }
    float scale = 1.0f;
    if (root->Attribute("scale") != nullptr) {
        // Text that is not a number reads as 0 and fails the check below, leaving the factor at 1.
        // A "scale" of 2 gives the frames a factor of 0.5.
        const float density = root->FloatAttribute("scale", 0.0f);
        if (density > 0.0f && std::isfinite(density)) {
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
    // Built without the lock, then registered under a single one, so that another thread never
    // finds an atlas half registered.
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
        // Replaces a frame already kept under the name; of sprites with the same "n" the last one
        // stays.
        frames[spriteName] = frame;
    }
    return sprites.back().second;
}

SpriteFrame FrameCache::ensureAtlas(const std::string& name) {
    const std::shared_ptr<tinyxml2::XMLDocument> atlas =
        DocumentStore::instance().document("data/atlases/" + name);
    const tinyxml2::XMLElement* root = atlas->FirstChildElement();
    // The last sprite stands for the whole atlas, because loadAtlas registers its sprites in one
    // step. When it has no "n" there is nothing to look up, and the atlas is loaded on every call.
    const tinyxml2::XMLElement* last = root != nullptr ? root->LastChildElement("sprite") : nullptr;
    if (const char* lastName = last != nullptr ? last->Attribute("n") : nullptr) {
        std::lock_guard<std::mutex> lock(mutex);
        auto found = frames.find(std::string_view(lastName));
        if (found != frames.end()) {
            return found->second;
        }
    }
    return loadAtlas(name);
}

void FrameCache::clearFrames() {
    // Declared before the lock and so destroyed after its release: the frames let go of their
    // textures while the mutex is free.
    std::map<std::string, SpriteFrame, std::less<>> gone;
    std::lock_guard<std::mutex> lock(mutex);
    gone.swap(frames);
}

void FrameCache::forgetFrames(const std::vector<std::string>& names) {
    // Released after the lock: a texture that goes may call into the renderer.
    std::vector<SpriteFrame> gone;
    std::lock_guard<std::mutex> lock(mutex);
    for (const std::string& name : names) {
        auto found = frames.find(name);
        if (found != frames.end()) {
            gone.push_back(std::move(found->second));
            frames.erase(found);
        }
    }
}

} // namespace tarn
