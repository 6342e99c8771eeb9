/*
 * Converts text between UTF-8 and UTF-16 through the Win32 calls, each direction in two passes:
 * the first asks for the output length, the second fills a string of that size. Empty or overlong
 * input, or a length of 0 from the first pass, gives an empty string.
 */
#include "core/TextEncoding.h"

#include "core/Log.h"
#include "oslayer/win32.h"

#include <climits>

namespace tarn {

std::u16string utf8ToUtf16(const std::string& utf8) {
    if (utf8.empty()) {
        return std::u16string();
    }
    // The calls take the length as an int, so a larger size would not survive the cast below.
    if (utf8.size() > static_cast<size_t>(INT_MAX)) {
        log("Error: text of %zu bytes is too long to convert", utf8.size());
        return std::u16string();
    }
    int length = static_cast<int>(utf8.size());
    // Passing the real length instead of -1 keeps a terminator out of the count.
    int size = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, nullptr, 0);
    std::u16string result(static_cast<size_t>(size), u'\0');
    if (size > 0) {
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, result.data(), size);
    }
    return result;
}

std::string utf16ToUtf8(const std::u16string& utf16) {
    if (utf16.empty()) {
        return std::string();
    }
    if (utf16.size() > static_cast<size_t>(INT_MAX)) {
        log("Error: text of %zu units is too long to convert", utf16.size());
        return std::string();
    }
    int length = static_cast<int>(utf16.size());
    // Sizes differ between the encodings: the euro sign is one unit but three bytes. The last two
    // arguments must be null for CP_UTF8.
    int size = WideCharToMultiByte(CP_UTF8, 0, utf16.data(), length, nullptr, 0, nullptr, nullptr);
    std::string result(static_cast<size_t>(size), '\0');
    if (size > 0) {
        WideCharToMultiByte(CP_UTF8, 0, utf16.data(), length, result.data(), size, nullptr, nullptr);
    }
    return result;
}

} // namespace tarn
