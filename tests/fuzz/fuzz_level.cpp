// Feeds arbitrary bytes to the level file's reader and, when the level is playable, sets a board up
// from it and plays a move in each direction. Any level file (hand-edited, damaged, or made by the
// editor) must be read, refused or played without a crash or undefined behaviour.
#include "FuzzBoard.h"

#include "board/Level.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_board::stage();
    // Levels are read from their file; the path keeps the level number where the game has it.
    static const std::string folder = [] {
        char pattern[] = "/tmp/fuzz-level-XXXXXX";
        const char* made = ::mkdtemp(pattern);
        return std::string(made ? made : "/tmp");
    }();
    static const std::string path = folder + "/data/levels/001.plist";
    static const bool prepared = [] {
        std::string levels = folder + "/data";
        ::mkdir(levels.c_str(), 0700);
        levels += "/levels";
        ::mkdir(levels.c_str(), 0700);
        return true;
    }();
    (void)prepared;
    if (!tarn::ByteBuffer(data, size).writeFile(path)) {
        return 0;
    }
    Level level(path);
    if (level.playable()) {
        fuzz_board::playOn(std::make_shared<Board>(&level), [](Board&) {});
    }
    return 0;
}
