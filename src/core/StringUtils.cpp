/*
 * Cuts and joins strings and loads a whole file into one. The shorter overloads fill in a single
 * space as separator or an empty fallback and hand on to the full versions.
 */
#include "core/StringUtils.h"

#include "core/ByteBuffer.h"
#include "core/Log.h"

namespace tarn {

// The result holds at least one piece, even for empty text, and TinyVM takes pieces[0] on that
// ground. "a,b," cut at "," gives "a", "b" and "".
std::vector<std::string> split(const std::string& text, const std::string& separator) {
    if (separator.empty()) {
        // Searching for nothing would never move on.
        log("split: empty separator, text kept whole: '%s'", text.c_str());
        return {text};
    }
    std::vector<std::string> pieces;
    size_t start = 0;
    for (;;) {
        size_t found = text.find(separator, start);
        if (found == std::string::npos) {
            pieces.push_back(text.substr(start));
            return pieces;
        }
        pieces.push_back(text.substr(start, found - start));
        start = found + separator.size();
    }
}

// Runs of spaces are not merged: two spaces in a row give an empty piece between them.
std::vector<std::string> split(const std::string& text) {
    return split(text, " ");
}

std::string join(const std::vector<std::string>& items, const std::string& separator) {
    std::string joined;
    for (size_t i = 0; i < items.size(); ++i) {
        if (i > 0) {
            joined += separator;
        }
        joined += items[i];
    }
    return joined;
}

std::string readFileToString(const std::string& path, const std::string& fallback) {
    ByteBuffer buffer(path);
    if (buffer.size == 0) {
        return fallback;
    }
    // The explicit length keeps NUL bytes in the file's content.
    return std::string(reinterpret_cast<const char*>(buffer.data), buffer.size);
}

std::string readFileToString(const std::string& path) {
    return readFileToString(path, std::string());
}

} // namespace tarn
