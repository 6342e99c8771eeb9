/*
 * Turns a decoded bitmap into a managed Direct3D 9 texture. An upload chooses a device format and
 * a byte conversion from the bitmap's format, checks that enough bytes are held, then creates the
 * texture, locks its only level and converts row by row. Only when all that has succeeded does the
 * object take the texture and let the bitmap go, so after a failure the bitmap is still there for
 * another call.
 */
#include "render/d3d/TextureD3D.h"

#include "core/Log.h"
#include "oslayer/d3d9.h"
#include "render/Bitmap.h"

#include <cstdint>
#include <cstring>

namespace tarn::d3d {

namespace {

// How a bitmap's bytes become device pixels.
enum class Conversion { Bgra, OpaqueBgra, Alpha, GreyAlpha, Rgba4444, Rgba5551, Rgb565 };

// sourceBytes counts the bytes of one pixel in the bitmap, not on the device: RGB888 reads 3 and
// writes 4.
struct UploadPlan {
    D3DFORMAT deviceFormat;
    unsigned sourceBytes;
    Conversion conversion;
};

// A format listed in the first switch decides alone; bytesPerPixelHeld counts only for the others.
// A 10x10 bitmap without a format that holds 200 bytes gives 2, so grey and alpha. A count of 0 or
// above 4 is treated as four-byte pixels.
UploadPlan planFor(PixelFormat format, size_t bytesPerPixelHeld) {
    switch (format) {
    case PIXEL_FORMAT_RGBA8888:
        return {D3DFMT_A8R8G8B8, 4, Conversion::Bgra};
    case PIXEL_FORMAT_RGB888:
        return {D3DFMT_X8R8G8B8, 3, Conversion::OpaqueBgra};
    case PIXEL_FORMAT_A8:
        return {D3DFMT_A8, 1, Conversion::Alpha};
    // The 16-bit formats keep their 16 bits; only the channel order of the device differs.
    case PIXEL_FORMAT_RGBA4444:
        return {D3DFMT_A4R4G4B4, 2, Conversion::Rgba4444};
    case PIXEL_FORMAT_RGBA5551:
        return {D3DFMT_A1R5G5B5, 2, Conversion::Rgba5551};
    case PIXEL_FORMAT_RGB565:
        return {D3DFMT_R5G6B5, 2, Conversion::Rgb565};
    default:
        break;
    }
    // A bitmap without a format holds what the decoder gave: grey and alpha in 2 bytes, or the
    // layouts above.
    switch (bytesPerPixelHeld) {
    case 1:
        return {D3DFMT_A8, 1, Conversion::Alpha};
    case 2:
        return {D3DFMT_A8R8G8B8, 2, Conversion::GreyAlpha};
    case 3:
        return {D3DFMT_X8R8G8B8, 3, Conversion::OpaqueBgra};
    default:
        return {D3DFMT_A8R8G8B8, 4, Conversion::Bgra};
    }
}

// Low byte first whatever the alignment of the source: bytes 0x34, 0x12 give 0x1234.
uint16_t read16(const uint8_t* source) {
    return static_cast<uint16_t>(source[0] | (source[1] << 8));
}

void write16(uint8_t* destination, uint16_t value) {
    destination[0] = static_cast<uint8_t>(value & 0xFF);
    destination[1] = static_cast<uint8_t>(value >> 8);
}

// Converts exactly width pixels and leaves any padding at the end of the device row untouched.
// Both pointers must be at the start of a row.
void convertRow(Conversion conversion, const uint8_t* source, uint8_t* destination, size_t width) {
    switch (conversion) {
    case Conversion::Bgra:
        for (size_t x = 0; x < width; ++x, source += 4, destination += 4) {
            // A8R8G8B8 names the channels from the high byte down, so in memory blue comes first:
            // red and blue change places.
            destination[0] = source[2];
            destination[1] = source[1];
            destination[2] = source[0];
            destination[3] = source[3];
        }
        return;
    case Conversion::OpaqueBgra:
        for (size_t x = 0; x < width; ++x, source += 3, destination += 4) {
            destination[0] = source[2];
            destination[1] = source[1];
            destination[2] = source[0];
            destination[3] = 0xFF;
        }
        return;
    case Conversion::Alpha:
        std::memcpy(destination, source, width);
        return;
    case Conversion::GreyAlpha:
        for (size_t x = 0; x < width; ++x, source += 2, destination += 4) {
            destination[0] = destination[1] = destination[2] = source[0];
            destination[3] = source[1];
        }
        return;
    case Conversion::Rgba4444:
        // RRRRGGGGBBBBAAAA becomes AAAARRRRGGGGBBBB.
        for (size_t x = 0; x < width; ++x, source += 2, destination += 2) {
            const uint16_t value = read16(source);
            // 0x1234 (red 1, green 2, blue 3, alpha 4) becomes 0x0123 | 0x4000 = 0x4123.
            write16(destination, static_cast<uint16_t>((value >> 4) | ((value & 0xF) << 12)));
        }
        return;
    case Conversion::Rgba5551:
        // RRRRRGGGGGBBBBBA becomes ARRRRRGGGGGBBBBB.
        for (size_t x = 0; x < width; ++x, source += 2, destination += 2) {
            const uint16_t value = read16(source);
            // 0xF801 (full red, alpha set) becomes 0x7C00 | 0x8000 = 0xFC00.
            write16(destination, static_cast<uint16_t>((value >> 1) | ((value & 1) << 15)));
        }
        return;
    case Conversion::Rgb565:
        std::memcpy(destination, source, width * 2);
        return;
    }
}

} // namespace

TextureD3D::TextureD3D(IDirect3DDevice9* device) : device(device) {
    if (device != nullptr) {
        device->AddRef();
    }
}

TextureD3D::~TextureD3D() {
    // One reference is ours; the device holds its own while the texture is set on a stage, so
    // releasing until nothing is left would free it under the device.
    if (deviceTexture != nullptr) {
        deviceTexture->Release();
    }
    if (device != nullptr) {
        device->Release();
    }
}

void TextureD3D::upload() {
    if (deviceTexture != nullptr || !bitmap || device == nullptr) {
        return;
    }
    // The signs are tested before the casts, since a negative side would become a huge size_t.
    // Multiplying as size_t keeps 50000 x 50000 from overflowing an int.
    const size_t pixelCount = bitmap->width > 0 && bitmap->height > 0
                                  ? static_cast<size_t>(bitmap->width) * static_cast<size_t>(bitmap->height)
                                  : 0;
    const size_t held = bitmap->pixels.size;
    const UploadPlan plan = planFor(bitmap->format, pixelCount > 0 ? held / pixelCount : 0);
    // Format and size are set before the checks below, so they hold the bitmap's values even when
    // the upload then fails.
    format = bitmap->format;
    width = static_cast<uint32_t>(bitmap->width > 0 ? bitmap->width : 0);
    height = static_cast<uint32_t>(bitmap->height > 0 ? bitmap->height : 0);
    if (pixelCount == 0) {
        return;
    }
    // Dividing avoids a product that could overflow. A 10x10 RGB888 bitmap with 299 bytes gives
    // 99, fewer than 100 pixels, and is refused.
    if (held / plan.sourceBytes < pixelCount) {
        log("TextureD3D::upload: a %dx%d bitmap holds %zu bytes, fewer than its pixels need; not uploaded",
            bitmap->width, bitmap->height, held);
        return;
    }
    IDirect3DTexture9* made = nullptr;
    if (FAILED(
            device->CreateTexture(width, height, 1, 0, plan.deviceFormat, D3DPOOL_MANAGED, &made, nullptr))) {
        return;
    }
    IDirect3DSurface9* surface = nullptr;
    D3DLOCKED_RECT locked{};
    if (FAILED(made->GetSurfaceLevel(0, &surface))) {
        made->Release();
        return;
    }
    // The surface carries its own reference, so from here a failure must release both it and the
    // texture.
    if (FAILED(surface->LockRect(&locked, nullptr, D3DLOCK_DISCARD))) {
        surface->Release();
        made->Release();
        return;
    }
    const uint8_t* source = bitmap->pixels.data;
    auto* destination = static_cast<uint8_t*>(locked.pBits);
    const size_t sourcePitch = static_cast<size_t>(width) * plan.sourceBytes;
    // Formats without alpha start and stay true. A8R8G8B8 starts true until a pixel disproves it.
    // A8 and the 16-bit formats with alpha count as not opaque, whatever their pixels hold.
    bool everyPixelOpaque = plan.deviceFormat == D3DFMT_X8R8G8B8 || plan.deviceFormat == D3DFMT_R5G6B5 ||
                            plan.deviceFormat == D3DFMT_A8R8G8B8;
    for (size_t row = 0; row < height; ++row) {
        // Device rows lie Pitch bytes apart, which may be more than the pixels fill, while the
        // bitmap's rows follow one another without gaps.
        uint8_t* converted = destination + row * static_cast<size_t>(locked.Pitch);
        convertRow(plan.conversion, source + row * sourcePitch, converted, width);
        // Tested after conversion, so RGBA and grey-alpha sources share one check. The first alpha
        // below 0xFF ends the scan for this row and all later ones.
        if (everyPixelOpaque && plan.deviceFormat == D3DFMT_A8R8G8B8) {
            // Blue, green, red, alpha in memory.
            for (size_t x = 0; x < width && everyPixelOpaque; ++x) {
                everyPixelOpaque = converted[x * 4 + 3] == 0xFF;
            }
        }
    }
    opaque = everyPixelOpaque;
    surface->UnlockRect();
    surface->Release();
    // Takes over the reference from CreateTexture, which the destructor releases.
    deviceTexture = made;
    // The device keeps the pixels (managed textures survive a reset): the decoded copy would only
    // double the memory the picture takes.
    bitmap.reset();
}

} // namespace tarn::d3d
