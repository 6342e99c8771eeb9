#pragma once

#include <cstdint>
#include <string>

namespace tarn {

// A packed 32-bit colour: alpha in the high byte, then red, green and blue (0xAARRGGBB).
class Color {
public:
    // Opaque white.
    Color() = default;
    Color(unsigned int value) : value(value) {}

    // Six or eight hexadecimal digits, red green blue and an optional alpha, no '#'. Shorter text gives
    // opaque white, null text 0; a character that is no hexadecimal digit counts as 0.
    void parseHex(const char* text);
    void parseHex(const std::string& text) { parseHex(text.c_str()); }

    // The channel-wise blend of a and b at t, alpha included.
    void lerp(const Color& a, const Color& b, float t);
    // The channel-wise product of both colours.
    Color multiply(Color other) const;

    uint32_t alpha() const { return (value >> 24) & 0xFF; }
    uint32_t red() const { return (value >> 16) & 0xFF; }
    uint32_t green() const { return (value >> 8) & 0xFF; }
    uint32_t blue() const { return value & 0xFF; }

    bool operator==(const Color& other) const { return value == other.value; }
    bool operator!=(const Color& other) const { return value != other.value; }

    uint32_t value = 0xFFFFFFFF;
};

} // namespace tarn
