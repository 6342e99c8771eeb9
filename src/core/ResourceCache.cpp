#include "core/ResourceCache.h"

#include "core/Log.h"
#include "core/StringUtils.h"
#include "core/Value.h"
#include "render/Bitmap.h"
#include "render/Render.h"
#include "render/Texture.h"

#include <tinyxml2.h>

#include <cmath>
#include <filesystem>
#include <system_error>

namespace tarn {

ResourceCache& ResourceCache::instance() {
    static ResourceCache* cache = new ResourceCache();
    return *cache;
}

ResourceCache::ResourceCache() = default;
ResourceCache::~ResourceCache() = default;

void ResourceCache::setRenderer(Render* newRenderer) {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    renderer = newRenderer;
}

void ResourceCache::forgetRenderer(const Render* gone) {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    if (renderer == gone) {
        renderer = nullptr;
    }
}

std::shared_ptr<Texture> ResourceCache::createTexture() {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    if (renderer == nullptr) {
        log("ResourceCache: no renderer to create a texture with");
        return nullptr;
    }
    return renderer->createTexture();
}

bool ResourceCache::fileExists(const std::string& path) {
    std::error_code error;
    return std::filesystem::exists(path, error);
}

std::string ResourceCache::resolvePath(const std::string& name) {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    for (const std::string& folder : searchPaths) {
        std::string candidate = folder;
        if (candidate.empty() || candidate.back() != '/') {
            candidate += '/';
        }
        candidate += name;
        if (fileExists(candidate)) {
            return candidate;
        }
    }
    return name;
}

void ResourceCache::setSearchPaths(const std::vector<std::string>& paths) {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    searchPaths = paths;
}

void ResourceCache::loadTextureFormats() {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    const Value formats = Value::fromPlistFile(resolvePath("data/texture_formats.plist"));
    if (formats.getKind() != Value::DICT) {
        return;
    }
    for (const std::string& key : formats.keys()) {
        const PixelFormat format = pixelFormatFromName(formats.get(key).toString());
        if (format != PIXEL_FORMAT_NONE) {
            textureFormats[key] = format;
        }
    }
}

PixelFormat ResourceCache::textureFormat(const std::string& name) {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    auto found = textureFormats.find(name);
    return found != textureFormats.end() ? found->second : PIXEL_FORMAT_RGBA8888;
}

tinyxml2::XMLElement* ResourceCache::getXml(const std::string& name) {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    auto found = xmlDocuments.find(name);
    if (found != xmlDocuments.end()) {
        // A document that failed to load has no element: the failure is reported once.
        return found->second->FirstChildElement();
    }
    auto document = std::make_unique<tinyxml2::XMLDocument>(true, tinyxml2::PRESERVE_WHITESPACE);
    tinyxml2::XMLDocument* loading = document.get();
    xmlDocuments[name] = std::move(document);
    if (loading->LoadFile(resolvePath(name).c_str()) != tinyxml2::XML_SUCCESS) {
        log("Can't open or parse: %s", name.c_str());
        loading->Clear();
        return nullptr;
    }
    return loading->FirstChildElement();
}

void ResourceCache::clearXmlCache() {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    xmlDocuments.clear();
}

std::shared_ptr<Texture> ResourceCache::loadTexture(const std::string& name) {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    std::shared_ptr<Texture> texture = createTexture();
    if (!texture) {
        return nullptr;
    }
    texture->setBitmap(std::make_shared<Bitmap>(resolvePath(name), textureFormat(name)));
    return texture;
}

SpriteFrame ResourceCache::getFrame(const std::string& name) {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    auto found = frames.find(name);
    if (found != frames.end()) {
        return found->second;
    }
    // The pixel format is the one listed under the resolved path.
    const std::string path = resolvePath(name);
    SpriteFrame frame(loadTexture(path));
    frames[name] = frame;
    return frame;
}

SpriteFrame ResourceCache::loadAtlas(const std::string& name) {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    SpriteFrame result;
    const std::string path = "data/atlases/" + name;
    const tinyxml2::XMLElement* root = getXml(path);
    if (root == nullptr) {
        return result;
    }
    float scale = 1.0f;
    if (root->Attribute("scale") != nullptr) {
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
    for (const tinyxml2::XMLElement* sprite = root->FirstChildElement("sprite"); sprite != nullptr;
         sprite = sprite->NextSiblingElement("sprite")) {
        const char* spriteName = sprite->Attribute("n");
        if (spriteName == nullptr) {
            log("Atlas %s: a sprite without \"n\" is skipped", name.c_str());
            continue;
        }
        result = SpriteFrame(texture, sprite, scale);
        frames[spriteName] = result;
    }
    return result;
}

void ResourceCache::clearFrames() {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    frames.clear();
}

std::shared_ptr<Font> ResourceCache::getFont(const std::string& name, float size) {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    const std::string path = "data/fonts/" + name;
    const std::string extension = split(path, ".").back();
    const std::pair<std::string, float> key(path, extension == "ttf" ? size : 0.0f);
    auto found = fonts.find(key);
    if (found != fonts.end()) {
        return found->second;
    }
    if (extension == "xml") {
        const tinyxml2::XMLElement* root = getXml(path);
        if (root != nullptr && makers.bitmapFont) {
            std::shared_ptr<Font> font = makers.bitmapFont(root);
            fonts[key] = font;
            return font;
        }
    } else if (extension == "ttf" && makers.trueTypeFont) {
        std::shared_ptr<Font> font = makers.trueTypeFont(path, size);
        fonts[key] = font;
        return font;
    }
    // Not kept: the next request asks again, and gets whatever is the default by then.
    return makers.defaultFont ? makers.defaultFont() : nullptr;
}

std::shared_ptr<AudioSample> ResourceCache::getSample(const std::string& name) {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    auto found = samples.find(name);
    if (found != samples.end()) {
        return found->second;
    }
    log("getSample %s", name.c_str());
    std::shared_ptr<AudioSample> sample = makers.sample ? makers.sample(name) : nullptr;
    samples[name] = sample;
    return sample;
}

void ResourceCache::setMakers(const ResourceMakers& newMakers) {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    makers = newMakers;
}

} // namespace tarn
