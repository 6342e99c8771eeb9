#include "core/Color.h"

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
    return Color(combineChannels(value, other.value, [](float fa, float fb) { return fa * fb; }));
}

} // namespace tarn
