#pragma once

#include <string>

namespace tarn {

// UTF-16 text is held in char16_t units, as the platform layer's calls take it.
std::u16string utf8ToUtf16(const std::string& utf8);
std::string utf16ToUtf8(const std::u16string& utf16);

} // namespace tarn
