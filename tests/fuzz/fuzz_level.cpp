// Feeds arbitrary bytes to the level file's reader and, when the level is playable, sets a board up
// from it and plays a move in each direction. Any level file (hand-edited, damaged, or made by the
// editor) must be read, refused or played without a crash or undefined behaviour, and the game played
// on a level it accepts must be one the player can store and resume.
#include "FuzzBoard.h"

#include "board/Level.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

// The folder the inputs are written to, made once and removed at the end of the run (never freed: the
// at-exit removal needs it): in memory where there is such a file system, so that the write's fsyncs,
// two an input, cost nothing.
const std::string& folder() {
    static const std::string* made = [] {
        const std::filesystem::path base = ::access("/dev/shm", W_OK) == 0
                                               ? std::filesystem::path("/dev/shm")
                                               : std::filesystem::temp_directory_path();
        std::string pattern = (base / "fuzz-level-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) {
            std::abort();
        }
        auto* path = new std::string(pattern);
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(folder(), ignored);
        });
        return path;
    }();
    return *made;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_board::stage();
    // Levels are read from their file; the path keeps the level number where the game has it.
    static const std::string path = [] {
        std::error_code ignored;
        std::filesystem::create_directories(folder() + "/data/levels", ignored);
        return folder() + "/data/levels/001.plist";
    }();
    if (!tarn::ByteBuffer(data, size).writeFile(path)) {
        return 0;
    }
    Level level(path);
    if (level.playable()) {
        auto board = std::make_shared<Board>(&level);
        fuzz_board::playOn(board, [](Board&) {});
        // A game played on the level can be stored and resumed: the level's reader takes no piece that
        // the stored game's refuses.
        std::string problem;
        if (Board::checkSavedGame(board->saveToValue(), problem, &level) != Board::SavedGameCheck::Usable) {
            std::fprintf(stderr, "A game on a playable level cannot be stored: %s\n", problem.c_str());
            std::abort();
        }
    }
    return 0;
}
