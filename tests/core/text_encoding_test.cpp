#include "core/TextEncoding.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Conversion {
    const char* name;
    std::string utf8;
    std::u16string utf16;
};

class TextEncoding : public testing::TestWithParam<Conversion> {};

TEST_P(TextEncoding, ConvertsBothWays) {
    const Conversion& c = GetParam();
    EXPECT_EQ(tarn::utf8ToUtf16(c.utf8), c.utf16);
    EXPECT_EQ(tarn::utf16ToUtf8(c.utf16), c.utf8);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, TextEncoding,
    testing::Values(Conversion{"empty", "", u""}, Conversion{"ascii", "Tally Town", u"Tally Town"},
                    Conversion{"twoBytes", "caf\xC3\xA9", u"caf\u00E9"},
                    Conversion{"threeBytes", "\xE2\x82\xAC 5", u"\u20AC 5"},
                    // Outside the Basic Multilingual Plane: four bytes, one surrogate pair.
                    Conversion{"surrogatePair", "\xF0\x9F\x98\x80!", std::u16string{0xD83D, 0xDE00, u'!'}},
                    Conversion{"embeddedNul", std::string("a\0b", 3), std::u16string(u"a\0b", 3)}),
    [](const testing::TestParamInfo<Conversion>& info) { return std::string(info.param.name); });

TEST(TextEncodingErrors, BrokenInputBecomesReplacementCharacters) {
    // A stray continuation byte, a truncated sequence and an overlong slash.
    EXPECT_EQ(tarn::utf8ToUtf16("a\x80z"), u"a\uFFFDz");
    EXPECT_EQ(tarn::utf8ToUtf16("\xE2\x82"), u"\uFFFD\uFFFD");
    EXPECT_EQ(tarn::utf8ToUtf16("\xC0\xAF"), u"\uFFFD\uFFFD");
    // Half a surrogate pair alone is no character.
    EXPECT_EQ(tarn::utf16ToUtf8(std::u16string{0xD83D}), "\xEF\xBF\xBD");
    EXPECT_EQ(tarn::utf16ToUtf8(std::u16string{0xDE00, u'x'}), "\xEF\xBF\xBDx");
}

} // namespace
