/*
 * Rebuilds the expected mapping from a few rules and compares all 256 entries of the key table
 * with it, so an extra entry fails just as a missing or wrong one does.
 */
#include "core/Keys.h"
#include "platform/KeyTable.h"

#include <gtest/gtest.h>

#include <map>

namespace {

TEST(KeyTable, MapsEveryListedVirtualKeyAndNothingElse) {
    std::map<int, int> expected = {
        {27, tarn::KEY_ESCAPE},   {13, tarn::KEY_RETURN}, {32, tarn::KEY_SPACE},
        {8, tarn::KEY_BACKSPACE}, {37, tarn::KEY_LEFT},   {39, tarn::KEY_RIGHT},
        {38, tarn::KEY_UP},       {40, tarn::KEY_DOWN},   {10, 29},
    };
    // The twelve codes from 112 map to 3 through 14 in order, so 116 gives 7.
    for (int f = 0; f < 12; ++f) {
        expected[112 + f] = 3 + f;
    }
    // Along the keyboard rows: home row, top row, bottom row.
    const char* rows = "ASDFGHJKLQWERTYUIOPZXCVBNM";
    // Letters use their ASCII capitals as virtual keys and are numbered by position in the string:
    // 'A' is 30, 'Q' at index 9 is 39, 'M' at index 25 is 55. Digits carry on from 56.
    for (int i = 0; rows[i] != '\0'; ++i) {
        expected[rows[i]] = 30 + i;
    }
    for (int digit = 0; digit < 10; ++digit) {
        expected['0' + digit] = 56 + digit;
    }
    for (int vk = 0; vk < 256; ++vk) {
        auto found = expected.find(vk);
        EXPECT_EQ(tarn::keyTable[vk], found == expected.end() ? 0 : found->second) << "virtual key " << vk;
    }
    // Spot checks against the engine's names, so the two tables cannot drift apart unnoticed.
    EXPECT_EQ(tarn::keyTable['A'], tarn::KEY_A);
    EXPECT_EQ(tarn::keyTable['L'], tarn::KEY_L);
    EXPECT_EQ(tarn::keyTable['Q'], tarn::KEY_Q);
    EXPECT_EQ(tarn::keyTable['P'], tarn::KEY_P);
    EXPECT_EQ(tarn::keyTable['M'], tarn::KEY_M);
    EXPECT_EQ(tarn::keyTable[116], tarn::KEY_F5);
    EXPECT_EQ(tarn::keyTable['9'], tarn::KEY_9);
}

} // namespace
