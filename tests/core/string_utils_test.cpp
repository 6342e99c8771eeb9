#include "core/StringUtils.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

using Pieces = std::vector<std::string>;

struct SplitCase {
    std::string text;
    std::string separator;
    Pieces pieces;
};

void PrintTo(const SplitCase& c, std::ostream* out) {
    *out << "'" << c.text << "' at '" << c.separator << "'";
}

class Split : public testing::TestWithParam<SplitCase> {};

TEST_P(Split, KeepsEveryPiece) {
    const SplitCase& c = GetParam();
    EXPECT_EQ(tarn::split(c.text, c.separator), c.pieces);
    if (!c.separator.empty()) {
        EXPECT_EQ(tarn::join(c.pieces, c.separator), c.text);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Split,
    testing::Values(SplitCase{"a,,b", ",", {"a", "", "b"}}, SplitCase{",", ",", {"", ""}},
                    SplitCase{"", ",", {""}}, SplitCase{"a b  c", " ", {"a", "b", "", "c"}},
                    SplitCase{"music.menu", ".", {"music", "menu"}}, SplitCase{"aaa", "aa", {"", "a"}},
                    SplitCase{"x::y::", "::", {"x", "y", ""}}, SplitCase{"whole", "", {"whole"}}));

TEST(Split, DefaultSeparatorIsOneSpace) {
    EXPECT_EQ(tarn::split("a b  c"), (Pieces{"a", "b", "", "c"}));
}

TEST(Join, PutsTheSeparatorBetweenNeighboursOnly) {
    EXPECT_EQ(tarn::join({}, ","), "");
    EXPECT_EQ(tarn::join({"a"}, ","), "a");
    EXPECT_EQ(tarn::join({"a", "", "b"}, ", "), "a, , b");
}

TEST(ReadFileToString, WholeFileOrFallback) {
    tarn_test::TempFolder folder;
    tarn_test::writeBytes(folder.file("break"), "\n");
    tarn_test::writeBytes(folder.file("empty"), "");
    tarn_test::writeBytes(folder.file("binary"), std::string("a\0b", 3));
    EXPECT_EQ(tarn::readFileToString(folder.file("break"), "fallback"), "\n");
    EXPECT_EQ(tarn::readFileToString(folder.file("binary")), std::string("a\0b", 3));
    EXPECT_EQ(tarn::readFileToString(folder.file("empty"), "fallback"), "fallback");
    testing::internal::CaptureStdout();
    EXPECT_EQ(tarn::readFileToString(folder.file("missing"), "fallback"), "fallback");
    EXPECT_EQ(tarn::readFileToString(folder.file("missing")), "");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "File not found: " + folder.file("missing") +
                                                          "\nFile not found: " + folder.file("missing") +
                                                          "\n");
}

} // namespace
