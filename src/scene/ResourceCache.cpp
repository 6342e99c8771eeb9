/*
 * Passes each request on to the singleton that keeps that kind of resource and hands its answer
 * back as it came, so what a call does on failure is decided there. The owner is fetched again on
 * every call, and the only member here is a reference to another singleton's list. getFont is the
 * one method that adds a choice of its own.
 */
#include "scene/ResourceCache.h"

#include "audio/SampleCache.h"
#include "core/DataPaths.h"
#include "core/DocumentStore.h"
#include "render/FrameCache.h"
#include "render/fonts/FontCache.h"
#include "scene/UiDefaults.h"

namespace tarn {

ResourceCache& ResourceCache::instance() {
    // The language makes concurrent first calls wait for one construction. The object is reached
    // through a pointer and never deleted, so code that runs during program exit can still call
    // it.
    static ResourceCache* cache = new ResourceCache();
    return *cache;
}

// Binds to the list itself, not to a copy: a folder appended through searchPaths is an edit of the
// DataPaths list.
ResourceCache::ResourceCache() : searchPaths(DataPaths::instance().searchPaths) {}

void ResourceCache::setRenderer(Render* newRenderer) {
    FrameCache::instance().setRenderer(newRenderer);
}

void ResourceCache::forgetRenderer(const Render* gone) {
    FrameCache::instance().forgetRenderer(gone);
}

std::shared_ptr<Texture> ResourceCache::createTexture() {
    return FrameCache::instance().createTexture();
}

bool ResourceCache::fileExists(const std::string& path) {
    return DataPaths::instance().fileExists(path);
}

std::string ResourceCache::resolvePath(const std::string& name) {
    return DataPaths::instance().resolvePath(name);
}

void ResourceCache::setSearchPaths(const std::vector<std::string>& paths) {
    DataPaths::instance().setSearchPaths(paths);
}

void ResourceCache::loadTextureFormats() {
    FrameCache::instance().loadTextureFormats();
}

tinyxml2::XMLElement* ResourceCache::getXml(const std::string& name) {
    return DocumentStore::instance().getXml(name);
}

void ResourceCache::clearXmlCache() {
    DocumentStore::instance().clearXmlCache();
}

std::uint64_t ResourceCache::documentRequests() {
    return DocumentStore::instance().documentRequests();
}

void ResourceCache::forgetDocumentsUnusedSince(std::uint64_t mark) {
    DocumentStore::instance().forgetDocumentsUnusedSince(mark);
}

const std::map<std::string, Value>* ResourceCache::cachedAttributes(const tinyxml2::XMLElement& element) {
    return DocumentStore::instance().cachedAttributes(element);
}

std::shared_ptr<Texture> ResourceCache::loadTexture(const std::string& name) {
    return FrameCache::instance().loadTexture(name);
}

SpriteFrame ResourceCache::getFrame(std::string_view name) {
    return FrameCache::instance().getFrame(name);
}

SpriteFrame ResourceCache::loadAtlas(const std::string& name) {
    return FrameCache::instance().loadAtlas(name);
}

SpriteFrame ResourceCache::ensureAtlas(const std::string& name) {
    return FrameCache::instance().ensureAtlas(name);
}

// Frames are handed out by value, so a SpriteFrame a caller already holds remains its own object
// after this.
void ResourceCache::clearFrames() {
    FrameCache::instance().clearFrames();
}

void ResourceCache::forgetFrames(const std::vector<std::string>& names) {
    FrameCache::instance().forgetFrames(names);
}

std::shared_ptr<Font> ResourceCache::getFont(const std::string& name, float size) {
    std::shared_ptr<Font> font = FontCache::instance().getFont(name, size);
    // The default is read at the moment of the request, and the caller's shared pointer keeps that
    // font alive even if the default is replaced later. The result is null when no default is set
    // either.
    return font ? font : UiDefaults::instance().font;
}

std::shared_ptr<AudioSample> ResourceCache::getSample(const std::string& name) {
    return SampleCache::instance().getSample(name);
}

} // namespace tarn
