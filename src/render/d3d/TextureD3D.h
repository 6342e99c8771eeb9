#pragma once

#include "render/PixelFormat.h"
#include "render/Texture.h"

class IDirect3DDevice9;
class IDirect3DTexture9;

namespace tarn::d3d {

// A texture of the Direct3D 9 device: the bitmap becomes a managed device texture at upload. Made
// by the renderer, possibly on a worker thread, so nothing reaches the device before upload, which
// runs on the main thread.
class TextureD3D : public Texture {
public:
    // The device may be null (a renderer without a device): such a texture never uploads. The
    // texture holds a reference to the device, so that it outlives its renderer safely (the resource
    // cache keeps textures for the whole run); it adds no device call beyond the reference count.
    explicit TextureD3D(IDirect3DDevice9* device);
    ~TextureD3D() override;
    TextureD3D(const TextureD3D&) = delete;
    TextureD3D& operator=(const TextureD3D&) = delete;

    // Creates the device texture from the bitmap once; RGBA8888, RGB888 and A8 take the device's
    // 32-bit and alpha formats, the 16-bit formats 16-bit ones. A bitmap holding fewer bytes than
    // its size needs is not uploaded (the texture then draws untextured). Once uploaded, the texture
    // lets its bitmap go: the device holds the pixels.
    void upload() override;

    // Null until a successful upload.
    IDirect3DTexture9* getDeviceTexture() const { return deviceTexture; }
    // The format of the bitmap it was uploaded from.
    PixelFormat getFormat() const { return format; }
    // Uploaded, and every pixel opaque: what it covers cannot show through.
    bool isOpaque() const { return opaque; }

private:
    IDirect3DDevice9* device;
    IDirect3DTexture9* deviceTexture = nullptr;
    PixelFormat format = PIXEL_FORMAT_NONE;
    bool opaque = false;
};

} // namespace tarn::d3d
