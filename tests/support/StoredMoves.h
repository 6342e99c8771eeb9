#pragma once

// A level's stored winning list, "NNN.moves" beside the level file as the level laboratory writes it:
// one step a line (L, R, U or D), blanks ignored. A line of more than one character reads as "?", which
// no step matches, so a damaged list fails where it is replayed.

#include <algorithm>
#include <cctype>
#include <fstream>
#include <string>

namespace tarn_test {

inline std::string readStoredMoves(const std::string& path) {
    std::ifstream file(path);
    std::string moves;
    for (std::string line; std::getline(file, line);) {
        line.erase(std::remove_if(line.begin(), line.end(),
                                  [](char c) { return std::isspace(static_cast<unsigned char>(c)); }),
                   line.end());
        if (!line.empty()) {
            moves += line.size() == 1 ? line : std::string("?");
        }
    }
    return moves;
}

} // namespace tarn_test
