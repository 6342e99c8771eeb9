#pragma once

#include <glm/vec2.hpp>

#include <cstdint>
#include <memory>

namespace tarn {

class Bitmap;

// What the renderer draws with: a bitmap until, and after, the back end uploads it to the device.
// Created by the renderer's createTexture, possibly on a worker thread, so a texture makes no device
// call before upload, which runs on the main thread only.
class Texture {
public:
    Texture() = default;
    virtual ~Texture();
    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;

    // Creates the device texture from the bitmap; a second call does nothing.
    virtual void upload() = 0;

    void setBitmap(std::shared_ptr<Bitmap> newBitmap);
    const std::shared_ptr<Bitmap>& getBitmap() const { return bitmap; }
    // The bitmap's size; without one, the size recorded at upload (a back end may drop the bitmap
    // then), else (0, 0).
    glm::vec2 getSize() const;

    std::shared_ptr<Bitmap> bitmap;
    // Set by the back end at upload to the bitmap's size.
    uint32_t width = 0;
    uint32_t height = 0;
};

} // namespace tarn
