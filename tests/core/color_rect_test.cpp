#include "core/Color.h"
#include "core/Rect.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

struct HexCase {
    const char* text;
    uint32_t expected;
};

TEST(Color, ParseHex) {
    const HexCase cases[] = {
        {"ff0000", 0xFFFF0000},  {"00FF0080", 0x8000FF00},   {"12345", 0xFFFFFFFF}, {"zz0000", 0xFF000000},
        {"#ff0000", 0xFF0FF000}, {"a0b0c0d0ee", 0xD0A0B0C0}, {"", 0xFFFFFFFF},
    };
    for (const HexCase& c : cases) {
        tarn::Color color(0x12345678);
        color.parseHex(std::string(c.text));
        EXPECT_EQ(color.value, c.expected) << c.text;
    }
    tarn::Color color;
    color.parseHex(static_cast<const char*>(nullptr));
    EXPECT_EQ(color.value, 0u);
}

TEST(Color, DefaultIsOpaqueWhite) {
    EXPECT_EQ(tarn::Color().value, 0xFFFFFFFFu);
}

TEST(Color, MultiplyByWhiteKeepsEveryChannelValue) {
    for (uint32_t channel = 0; channel < 256; ++channel) {
        tarn::Color color(channel << 24 | channel << 16 | (255 - channel) << 8 | channel);
        EXPECT_EQ(tarn::Color(0xFFFFFFFF).multiply(color).value, color.value) << channel;
    }
}

TEST(Color, MultiplyAndLerpWorkPerChannel) {
    EXPECT_EQ(tarn::Color(0xFF000000).multiply(0x00FFFFFF).value, 0u);
    EXPECT_EQ(tarn::Color(0x80FF0000).multiply(0xFFFFFF00).value, 0x80FF0000u);

    tarn::Color blend;
    blend.lerp(tarn::Color(0xFF000000), tarn::Color(0xFFFFFFFF), 0.5f);
    EXPECT_EQ(blend.value, 0xFF7F7F7Fu);
    blend.lerp(tarn::Color(0x00000000), tarn::Color(0xFF204060), 1.0f);
    EXPECT_EQ(blend.value, 0xFF204060u);
    blend.lerp(tarn::Color(0x10203040), tarn::Color(0xFF204060), 0.0f);
    EXPECT_EQ(blend.value, 0x10203040u);
    // Past the end the channels saturate instead of wrapping.
    blend.lerp(tarn::Color(0x00000000), tarn::Color(0xFFFFFFFF), 2.0f);
    EXPECT_EQ(blend.value, 0xFFFFFFFFu);
}

// Channels become fractions through single-precision products with the float nearest to 1/255, and
// the results are truncated: several blends land one below what exact arithmetic (or a division by
// 255) would give, and every animated colour fade depends on matching that.
TEST(Color, ChannelArithmeticIsSinglePrecisionWithTheNearestReciprocal) {
    tarn::Color blend;
    // Exactly 2, 152, 5 and 127.5; dividing by 255 instead gives 1, 152 and 4.
    blend.lerp(tarn::Color(0x013103FF), tarn::Color(0x03FF0700), 0.5f);
    EXPECT_EQ(blend.value, 0x0297057Fu);
    // Exactly 3, 11, 6 and 16; a double reciprocal lands just below and truncates to 2, 10 and 5.
    EXPECT_EQ(tarn::Color(0x112111FF).multiply(0x2D555A10).value, 0x030B0610u);
}

TEST(Color, LerpOutsideZeroToOneKeepsTheLowBitsAndNeverOverflows) {
    tarn::Color blend;
    // Before the start: -127.5 truncates to -127, whose low byte is 0x81.
    blend.lerp(tarn::Color(0x00000000), tarn::Color(0xFFFFFFFF), -0.5f);
    EXPECT_EQ(blend.value, 0x81818181u);
    // Fractions far below zero (and not-a-number) have no integer channel; they give 0 instead of
    // an undefined conversion.
    const float wild[] = {-1e12f, std::numeric_limits<float>::quiet_NaN()};
    for (float t : wild) {
        blend.lerp(tarn::Color(0x00000000), tarn::Color(0xFFFFFFFF), t);
        EXPECT_EQ(blend.value, 0u) << t;
    }
    blend.lerp(tarn::Color(0xFFFFFFFF), tarn::Color(0x00000000), 1e12f);
    EXPECT_EQ(blend.value, 0u);
}

TEST(Rect, IntersectsCountsTouchingEdges) {
    tarn::Rect a(0, 0, 10, 10);
    EXPECT_TRUE(a.intersects(tarn::Rect(10, 10, 5, 5)));
    EXPECT_TRUE(a.intersects(tarn::Rect(-5, 2, 5, 1)));
    EXPECT_FALSE(a.intersects(tarn::Rect(10.5f, 0, 5, 5)));
    EXPECT_FALSE(a.intersects(tarn::Rect(0, -6, 5, 5)));

    tarn::Rect overlap(1, 1, 1, 1);
    overlap.intersect(a, tarn::Rect(10, 10, 5, 5));
    EXPECT_EQ(overlap, tarn::Rect(10, 10, 0, 0));
    overlap.intersect(a, tarn::Rect(5, -5, 20, 10));
    EXPECT_EQ(overlap, tarn::Rect(5, 0, 5, 5));
    overlap.intersect(a, tarn::Rect(20, 20, 1, 1));
    EXPECT_EQ(overlap, tarn::Rect());
}

TEST(Rect, MergeExtendAndContains) {
    tarn::Rect box(10, 10, 10, 10);
    box.extend({0, 30});
    EXPECT_EQ(box, tarn::Rect(0, 10, 20, 20));
    box.extend({25, 5});
    EXPECT_EQ(box, tarn::Rect(0, 5, 25, 25));

    tarn::Rect merged(0, 0, 1, 1);
    merged.merge(tarn::Rect(5, -2, 2, 2));
    EXPECT_EQ(merged, tarn::Rect(0, -2, 7, 3));

    tarn::Rect area(0, 0, 10, 10);
    EXPECT_TRUE(area.contains({0, 0}));
    EXPECT_TRUE(area.contains({10, 10}));
    EXPECT_FALSE(area.contains({10.01f, 5}));
    EXPECT_FALSE(area.contains({5, -0.01f}));
}

} // namespace
