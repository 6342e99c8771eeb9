#pragma once

#include <array>
#include <cstdint>

namespace tarn {

// Win32 virtual-key code -> engine key code (tarn::eKeyName); 0 for every key the engine has no
// code for.
extern const std::array<std::int32_t, 256> keyTable;

} // namespace tarn
