#include "core/Color.h"

#include <array>
#include <cstring>

namespace tarn {

namespace {

// The single-precision number nearest to 1/255: channels become fractions by multiplying with it.
constexpr float kChannelScale = 1.0f / 255.0f;

uint32_t hexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return static_cast<uint32_t>(c - '0');
    }
    if (c >= 'A' && c <= 'F') {
        return static_cast<uint32_t>(c - 'A' + 10);
    }
    if (c >= 'a' && c <= 'f') {
        return static_cast<uint32_t>(c - 'a' + 10);
    }
    return 0;
}

uint32_t hexByte(const char* pair) {
    return hexDigit(pair[0]) * 16 + hexDigit(pair[1]);
}

// A fraction back to a channel: above 1 saturates; otherwise truncated, keeping the low 8 bits.
uint32_t toChannel(float fraction) {
    if (fraction > 1.0f) {
        return 255;
    }
    const float scaled = fraction * 255.0f;
    // A blend far outside 0..1 (or with a t that is not a number) has no 32-bit integer, and converting
    // it would be undefined; floats that large are multiples of 256 anyway, so their low byte is 0.
    if (!(scaled >= -2147483648.0f)) {
        return 0;
    }
    return static_cast<uint32_t>(static_cast<int32_t>(scaled)) & 0xFF;
}

template <typename Combine> uint32_t combineChannels(uint32_t a, uint32_t b, Combine combine) {
    uint32_t result = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        float fa = static_cast<float>((a >> shift) & 0xFF) * kChannelScale;
        float fb = static_cast<float>((b >> shift) & 0xFF) * kChannelScale;
        result |= toChannel(combine(fa, fb)) << shift;
    }
    return result;
}

// Every product of two channels, worked out once exactly as combineChannels works it out: drawing
// multiplies the colour of every vertex.
const std::array<uint8_t, 256 * 256>& channelProducts() {
    static const auto* table = [] {
        auto* products = new std::array<uint8_t, 256 * 256>();
        for (uint32_t a = 0; a < 256; ++a) {
            for (uint32_t b = 0; b < 256; ++b) {
                const float fa = static_cast<float>(a) * kChannelScale;
                const float fb = static_cast<float>(b) * kChannelScale;
                (*products)[a * 256 + b] = static_cast<uint8_t>(toChannel(fa * fb));
            }
        }
        return products;
    }();
    return *table;
}

} // namespace

void Color::parseHex(const char* text) {
    if (text == nullptr) {
        value = 0;
        return;
    }
    size_t length = std::strlen(text);
    if (length < 6) {
        value = 0xFFFFFFFF;
        return;
    }
    uint32_t alphaChannel = length >= 8 ? hexByte(text + 6) : 0xFF;
    value = (alphaChannel << 24) | (hexByte(text) << 16) | (hexByte(text + 2) << 8) | hexByte(text + 4);
}

void Color::lerp(const Color& a, const Color& b, float t) {
    value = combineChannels(a.value, b.value, [t](float fa, float fb) { return fa + t * (fb - fa); });
}

Color Color::multiply(Color other) const {
    // Opaque white leaves every channel as it is (the table says so too), and most colours are white.
    if (other.value == 0xFFFFFFFFu) {
        return *this;
    }
    if (value == 0xFFFFFFFFu) {
        return other;
    }
    const std::array<uint8_t, 256 * 256>& products = channelProducts();
    uint32_t result = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const uint32_t a = (value >> shift) & 0xFF;
        const uint32_t b = (other.value >> shift) & 0xFF;
        result |= static_cast<uint32_t>(products[a * 256 + b]) << shift;
    }
    return Color(result);
}

} // namespace tarn
