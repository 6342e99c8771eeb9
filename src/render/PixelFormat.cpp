/*
 * Answers two lookups, bytes per pixel by format and format by name, with 0 or PIXEL_FORMAT_NONE
 * for what it does not know.
 */
#include "render/PixelFormat.h"

namespace tarn {

unsigned bytesPerPixel(PixelFormat format) {
    switch (format) {
    case PIXEL_FORMAT_RGBA8888:
        return 4;
    case PIXEL_FORMAT_RGB888:
        return 3;
    case PIXEL_FORMAT_A8:
        return 1;
    case PIXEL_FORMAT_RGBA4444:
    case PIXEL_FORMAT_RGB565:
    case PIXEL_FORMAT_RGBA5551:
        return 2;
    // PIXEL_FORMAT_NONE ends here too; Bitmap::loadRaw tests for this 0 before it divides by the
    // size.
    default:
        return 0;
    }
}

PixelFormat pixelFormatFromName(const std::string& name) {
    static const struct {
        const char* name;
        PixelFormat format;
    } kNames[] = {
        {"RGBA8888", PIXEL_FORMAT_RGBA8888}, {"RGB888", PIXEL_FORMAT_RGB888},
        {"RGBA4444", PIXEL_FORMAT_RGBA4444}, {"RGB565", PIXEL_FORMAT_RGB565},
        {"RGBA5551", PIXEL_FORMAT_RGBA5551}, {"A8", PIXEL_FORMAT_A8},
    };
    for (const auto& entry : kNames) {
        // Compares the whole text, so "rgba8888" or "A8 " matches nothing.
        if (name == entry.name) {
            return entry.format;
        }
    }
    return PIXEL_FORMAT_NONE;
}

} // namespace tarn
