#pragma once

#include "render/PixelFormat.h"
#include "render/SpriteFrame.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

namespace tarn {

class Render;
class Texture;

// Textures and the sprite frames of images and atlases: textures are made by the renderer the window
// set, in the pixel format "data/texture_formats.plist" lists for their name; frames are kept by
// name until they are cleared or forgotten. Files are found through DataPaths, atlases read through
// DocumentStore.
//
// The loading screen's worker thread makes frames through it while the main thread runs: a lock
// guards the maps only, never a file read or a decode.
class FrameCache {
public:
    // Made empty on the first call and never destroyed.
    static FrameCache& instance();

    // The renderer that makes textures; the window sets it once it has created one.
    void setRenderer(Render* newRenderer);
    // A renderer is being destroyed: when it is the cache's, the cache makes no more textures. Waits
    // for a texture being made with it on another thread.
    void forgetRenderer(const Render* gone);
    // A new empty texture of the renderer (none before setRenderer).
    std::shared_ptr<Texture> createTexture();

    // Reads "data/texture_formats.plist": texture name -> pixel format name.
    void loadTextureFormats();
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

private:
    FrameCache() = default;
    ~FrameCache() = default;
    FrameCache(const FrameCache&) = delete;
    FrameCache& operator=(const FrameCache&) = delete;

    // The pixel format listed for a texture name, RGBA8888 when none is.
    PixelFormat textureFormat(const std::string& name);

    // Guards the maps; never held across a file read, a decode or a call out of the cache.
    std::mutex mutex;
    // Held shared while a texture is made, exclusively to change the renderer: a renderer that goes
    // waits for textures being made with it.
    std::shared_mutex rendererMutex;
    Render* renderer = nullptr;
    // Found by any string type, so that a frame named in a document needs no string of its own.
    std::map<std::string, SpriteFrame, std::less<>> frames;
    std::map<std::string, PixelFormat> textureFormats;
};

} // namespace tarn
