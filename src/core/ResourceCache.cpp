#include "core/ResourceCache.h"

#include "core/Log.h"
#include "core/Value.h"
#include "render/Render.h"
#include "render/Texture.h"

#include <tinyxml2.h>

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

} // namespace tarn
