// level_lab: the level laboratory as a program. What it plays, its options, its report and its exit
// status: Report.h. Run it from the repository root (the data folder is read from there).
//
//   level_lab LEVEL.plist [--games N] [--seed S] [--beam W] [--max-beam W] [--sequences N]
//             [--sequence-beam W] [--limit N] [--players LIST] [--variants] [--write-moves] [--row]

#include "board/lab/Report.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    ::setenv("SDL_AUDIODRIVER", "dummy", 0);
    // The engine logs on standard output: the report keeps it to itself.
    std::FILE* out = ::fdopen(::dup(STDOUT_FILENO), "w");
    const int devNull = ::open("/dev/null", O_WRONLY);
    ::dup2(devNull, STDOUT_FILENO);
    const int status = level_lab::report(arguments, out);
    std::fclose(out);
    return status;
}
