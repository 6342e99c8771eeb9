#pragma once

#include <string>

// The number of script error lines in a captured log: the interpreter logs one per failed script.
inline int scriptErrorLines(const std::string& log) {
    int lines = 0;
    for (size_t at = log.find("Script error"); at != std::string::npos;
         at = log.find("Script error", at + 1)) {
        ++lines;
    }
    return lines;
}
