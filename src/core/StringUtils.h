#pragma once

#include <string>
#include <vector>

namespace tarn {

// The pieces of text between occurrences of the separator, searched left to right without overlap;
// the piece after the last separator is always there, even when empty. An empty separator splits
// nothing: the whole text comes back as the one piece.
std::vector<std::string> split(const std::string& text, const std::string& separator);
std::vector<std::string> split(const std::string& text);

std::string join(const std::vector<std::string>& items, const std::string& separator);

// The whole file as bytes, or the fallback when it is missing or empty.
std::string readFileToString(const std::string& path, const std::string& fallback);
std::string readFileToString(const std::string& path);

} // namespace tarn
