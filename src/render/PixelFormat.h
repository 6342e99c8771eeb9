#pragma once

#include <string>

namespace tarn {

// Pixel formats of bitmaps, as named in "data/texture_formats.plist". Rows run top to bottom.
enum PixelFormat {
    // Nothing known; as decoded.
    PIXEL_FORMAT_NONE = 0,
    // Bytes R, G, B, A.
    PIXEL_FORMAT_RGBA8888 = 1,
    // Bytes R, G, B.
    PIXEL_FORMAT_RGB888 = 2,
    // One byte of coverage.
    PIXEL_FORMAT_A8 = 3,
    // 16-bit little-endian RRRRGGGGBBBBAAAA.
    PIXEL_FORMAT_RGBA4444 = 4,
    // 16-bit values as a raw file holds them.
    PIXEL_FORMAT_RGB565 = 5,
    // 16-bit little-endian RRRRRGGGGGBBBBBA.
    PIXEL_FORMAT_RGBA5551 = 6,
};

// 4, 3, 1, 2, 2, 2 for the formats above; 0 for anything else.
unsigned bytesPerPixel(PixelFormat format);
// The exact (case-sensitive) name; PIXEL_FORMAT_NONE for any other text.
PixelFormat pixelFormatFromName(const std::string& name);

} // namespace tarn
