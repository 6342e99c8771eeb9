// board_replay: plays a board headless, step by step from standard input, and prints one JSON line
// per step with everything the rules decide (the steps, the outcomes and the lines: BoardReplay.h).
// Run from the repository root (the data folder is read from there).

#include "BoardReplay.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <unistd.h>
#include <vector>

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    // No sound device is wanted; the game's sounds are queued and dropped.
    ::setenv("SDL_AUDIODRIVER", "dummy", 0);
    // The engine logs on standard output: the JSON lines keep it to themselves, the log goes with the errors.
    std::FILE* lines = ::fdopen(::dup(STDOUT_FILENO), "w");
    ::dup2(STDERR_FILENO, STDOUT_FILENO);
    const int status = board_replay::replay(
        arguments, std::cin,
        [lines](const std::string& line) {
            std::fprintf(lines, "%s\n", line.c_str());
            std::fflush(lines);
        },
        std::cerr);
    std::fclose(lines);
    return status;
}
