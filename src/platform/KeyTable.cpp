/*
 * Fills, once during static initialisation, the lookup that turns a virtual-key code into an
 * engine key; codes it does not set stay 0.
 */
#include "platform/KeyTable.h"

#include "core/Keys.h"

#include <array>

namespace tarn {

namespace {

std::array<std::int32_t, 256> makeKeyTable() {
    std::array<std::int32_t, 256> table{};
    table[27] = KEY_ESCAPE;
    for (int f = 0; f < 12; ++f) {
        table[112 + f] = KEY_F1 + f;
    }
    table[13] = KEY_RETURN;
    table[32] = KEY_SPACE;
    table[8] = KEY_BACKSPACE;
    table[37] = KEY_LEFT;
    table[39] = KEY_RIGHT;
    table[38] = KEY_UP;
    table[40] = KEY_DOWN;
    table[10] = KEY_LINEFEED;
    // Letters along the keyboard rows: home row, top row, bottom row.
    const char rows[] = "ASDFGHJKLQWERTYUIOPZXCVBNM";
    // KEY_A + i counts along this string, not the alphabet: 'S' (i = 1) gets KEY_A + 1 and 'Q' (i
    // = 9) KEY_A + 9, so the engine's letter codes must keep this order.
    for (int i = 0; rows[i] != '\0'; ++i) {
        table[static_cast<unsigned char>(rows[i])] = KEY_A + i;
    }
    for (int digit = 0; digit < 10; ++digit) {
        table['0' + digit] = KEY_0 + digit;
    }
    return table;
}

} // namespace

const std::array<std::int32_t, 256> keyTable = makeKeyTable();

} // namespace tarn
