#pragma once

#include "core/ByteBuffer.h"
#include "render/PixelFormat.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace tarn {

// An image in memory: pixels, size and pixel format. Read from PNG, JPEG, gzip-compressed raw or
// plain raw files; 16-bit formats stay 2 bytes per pixel. Built on any thread, then only read.
class Bitmap {
public:
    // Empty: no pixels, 0 x 0, format none.
    Bitmap() = default;
    // Reads and decodes the file; a missing, empty or undecodable file gives an empty bitmap.
    Bitmap(const std::string& path, PixelFormat format);
    // Copies the pixels.
    Bitmap(const ByteBuffer& pixels, int32_t width, int32_t height, PixelFormat format);
    // Takes the pixels over.
    Bitmap(ByteBuffer&& pixels, int32_t width, int32_t height, PixelFormat format);

    // Decodes PNG or JPEG bytes into this bitmap, replacing its pixels. The format decides the
    // channels asked of the decoder: RGB565 gives RGBA8888, none keeps the file's own channels.
    void loadFromMemory(const unsigned char* data, size_t size, PixelFormat format);

    // Pack RGBA8888 pixels in place; any other format is left alone and false returned.
    bool convertToRGBA4444();
    bool convertToRGBA5551();

    ByteBuffer pixels;
    int32_t width = 0;
    int32_t height = 0;
    PixelFormat format = PIXEL_FORMAT_NONE;

private:
    void loadRaw(ByteBuffer&& bytes, PixelFormat format, const std::string& path);
    template <typename Pack> bool packRGBA8888(PixelFormat packedFormat, Pack pack);
    void makeEmpty();
};

} // namespace tarn
