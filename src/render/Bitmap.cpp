#include "render/Bitmap.h"

#include "core/Log.h"
#include "oslayer/HugePages.h"

#include <cctype>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

// stb_image is compiled here, private to this file, so that it takes its blocks from
// allocateForHugePages: an atlas decodes into megabytes of pixels, filtered out of as many megabytes of
// inflated data, each block written through at once, and in small pages each megabyte costs 256 page
// faults. Its code stays out of the sanitizers' checks, as the shared library it replaces was; the
// blocks it hands out are still the heap's, watched as any other.
#define STBI_MALLOC(size) oslayer::allocateForHugePages(size)
#define STBI_REALLOC(block, size) std::realloc(block, size)
#define STBI_FREE(block) std::free(block)
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wunused-function"
#pragma clang diagnostic ignored "-Wsign-compare"
#pragma clang diagnostic ignored "-Wunused-parameter"
#pragma clang diagnostic ignored "-Wmissing-field-initializers"
#pragma clang diagnostic ignored "-Wimplicit-fallthrough"
#pragma clang attribute push(__attribute__((no_sanitize("address", "undefined"))), apply_to = function)
#elif defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#endif
#include <stb/stb_image.h>
#if defined(__clang__)
#pragma clang attribute pop
#pragma clang diagnostic pop
#elif defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace tarn {

namespace {

bool startsWith(const ByteBuffer& bytes, const unsigned char* signature, uint32_t length) {
    return bytes.size >= length && std::memcmp(bytes.data, signature, length) == 0;
}

// Whether the file's name ends in a PNG or JPEG extension, in any case.
bool namesAPicture(const std::string& path) {
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos || path.find('/', dot) != std::string::npos) {
        return false;
    }
    std::string extension = path.substr(dot + 1);
    for (char& c : extension) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return extension == "png" || extension == "jpg" || extension == "jpeg";
}

// The largest side whose square fits in the count, without trusting floating-point rounding.
uint32_t squareSide(uint32_t count) {
    uint64_t side = static_cast<uint64_t>(std::sqrt(static_cast<double>(count)));
    while (side * side > count) {
        --side;
    }
    while ((side + 1) * (side + 1) <= count) {
        ++side;
    }
    return static_cast<uint32_t>(side);
}

int requestedChannels(PixelFormat format) {
    switch (format) {
    case PIXEL_FORMAT_RGBA8888:
    case PIXEL_FORMAT_RGBA4444:
    case PIXEL_FORMAT_RGBA5551:
    case PIXEL_FORMAT_RGB565:
        return 4;
    case PIXEL_FORMAT_RGB888:
        return 3;
    case PIXEL_FORMAT_A8:
        return 1;
    default:
        return 0;
    }
}

PixelFormat formatOfChannels(int channels) {
    switch (channels) {
    case 4:
        return PIXEL_FORMAT_RGBA8888;
    case 3:
        return PIXEL_FORMAT_RGB888;
    case 1:
        return PIXEL_FORMAT_A8;
    default:
        // Grey and alpha: no format of its own, 2 bytes per pixel.
        return PIXEL_FORMAT_NONE;
    }
}

} // namespace

Bitmap::Bitmap(const std::string& path, PixelFormat requested) {
    ByteBuffer::ReadStatus status = ByteBuffer::ReadStatus::Read;
    ByteBuffer bytes(path, status);
    if (bytes.size == 0) {
        // A file that could not be read has been reported by the read.
        if (status == ByteBuffer::ReadStatus::Read) {
            log("Bitmap: %s is empty", path.c_str());
        }
        return;
    }
    static const unsigned char kJpeg[] = {0xFF, 0xD8, 0xFF};
    static const unsigned char kPng[] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
    static const unsigned char kGzip[] = {0x1F, 0x8B};
    if (startsWith(bytes, kJpeg, sizeof(kJpeg)) || startsWith(bytes, kPng, sizeof(kPng))) {
        loadFromMemory(bytes.data, bytes.size, requested);
        if (pixels.size == 0) {
            log("Bitmap: %s cannot be decoded (%s)", path.c_str(), stbi_failure_reason());
        }
        return;
    }
    if (namesAPicture(path)) {
        // Most likely a damaged or mislabelled file: read as raw pixels it shows as stripes.
        log("Bitmap: %s is named as a PNG or JPEG picture but has no picture signature; its bytes are read "
            "as "
            "raw pixels",
            path.c_str());
    }
    if (startsWith(bytes, kGzip, sizeof(kGzip))) {
        ByteBuffer inflated;
        inflated.gunzip(bytes);
        loadRaw(std::move(inflated), requested, path);
        return;
    }
    loadRaw(std::move(bytes), requested, path);
}

Bitmap::Bitmap(const ByteBuffer& source, int32_t width, int32_t height, PixelFormat format)
    : pixels(source), width(width), height(height), format(format) {}

Bitmap::Bitmap(ByteBuffer&& source, int32_t width, int32_t height, PixelFormat format)
    : pixels(std::move(source)), width(width), height(height), format(format) {}

void Bitmap::loadRaw(ByteBuffer&& bytes, PixelFormat requested, const std::string& path) {
    const unsigned pixelSize = bytesPerPixel(requested);
    if (pixelSize == 0) {
        // Without a pixel size there is no way to tell how many pixels the bytes hold.
        log("Bitmap: raw pixels of %s need a known pixel format", path.c_str());
        makeEmpty();
        return;
    }
    const uint32_t side = squareSide(bytes.size / pixelSize);
    // Bytes past side x side pixels stay in the buffer; they are not part of the image.
    pixels = std::move(bytes);
    width = static_cast<int32_t>(side);
    height = static_cast<int32_t>(side);
    format = requested;
}

void Bitmap::loadFromMemory(const unsigned char* data, size_t size, PixelFormat requested) {
    makeEmpty();
    if (data == nullptr || size == 0 || size > static_cast<size_t>(INT_MAX)) {
        return;
    }
    const int desired = requestedChannels(requested);
    int decodedWidth = 0;
    int decodedHeight = 0;
    int fileChannels = 0;
    unsigned char* decoded = stbi_load_from_memory(data, static_cast<int>(size), &decodedWidth,
                                                   &decodedHeight, &fileChannels, desired);
    if (decoded == nullptr) {
        return;
    }
    const int channels = desired != 0 ? desired : fileChannels;
    const uint64_t byteCount = static_cast<uint64_t>(decodedWidth) * static_cast<uint64_t>(decodedHeight) *
                               static_cast<uint64_t>(channels);
    if (byteCount > UINT32_MAX) {
        log("Bitmap: a %d x %d image is too large", decodedWidth, decodedHeight);
        stbi_image_free(decoded);
        return;
    }
    // stb_image allocates with malloc: the decoded pixels are taken over, not copied.
    pixels = ByteBuffer::adopt(decoded, static_cast<uint32_t>(byteCount));
    width = decodedWidth;
    height = decodedHeight;
    switch (requested) {
    case PIXEL_FORMAT_RGBA4444:
        format = PIXEL_FORMAT_RGBA8888;
        convertToRGBA4444();
        break;
    case PIXEL_FORMAT_RGBA5551:
        format = PIXEL_FORMAT_RGBA8888;
        convertToRGBA5551();
        break;
    case PIXEL_FORMAT_RGB565:
        // Decoded pictures are not reduced to 565; they stay full colour.
        format = PIXEL_FORMAT_RGBA8888;
        break;
    case PIXEL_FORMAT_RGBA8888:
    case PIXEL_FORMAT_RGB888:
    case PIXEL_FORMAT_A8:
        format = requested;
        break;
    default:
        format = formatOfChannels(channels);
        break;
    }
}

template <typename Pack> bool Bitmap::packRGBA8888(PixelFormat packedFormat, Pack pack) {
    if (format != PIXEL_FORMAT_RGBA8888) {
        return false;
    }
    const uint64_t count = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
    if (count * 4 > pixels.size) {
        log("Bitmap: %d x %d RGBA8888 pixels need more bytes than the bitmap holds", width, height);
        return false;
    }
    // Packed in place, front to back: pixel i's two bytes go where pixels before it were read, never
    // over a pixel still to be read.
    unsigned char* bytes = pixels.data;
    for (uint64_t i = 0; i < count; ++i) {
        const unsigned char* p = bytes + i * 4;
        const uint16_t value = pack(p[0], p[1], p[2], p[3]);
        bytes[i * 2] = static_cast<unsigned char>(value & 0xFF);
        bytes[i * 2 + 1] = static_cast<unsigned char>(value >> 8);
    }
    pixels.shrink(static_cast<uint32_t>(count * 2));
    format = packedFormat;
    return true;
}

bool Bitmap::convertToRGBA4444() {
    return packRGBA8888(PIXEL_FORMAT_RGBA4444, [](unsigned r, unsigned g, unsigned b, unsigned a) {
        return static_cast<uint16_t>((r >> 4) << 12 | (g >> 4) << 8 | (b >> 4) << 4 | (a >> 4));
    });
}

bool Bitmap::convertToRGBA5551() {
    return packRGBA8888(PIXEL_FORMAT_RGBA5551, [](unsigned r, unsigned g, unsigned b, unsigned a) {
        return static_cast<uint16_t>((r >> 3) << 11 | (g >> 3) << 6 | (b >> 3) << 1 | (a >> 7));
    });
}

void Bitmap::makeEmpty() {
    pixels = ByteBuffer();
    width = 0;
    height = 0;
    format = PIXEL_FORMAT_NONE;
}

} // namespace tarn
