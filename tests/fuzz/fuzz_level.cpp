// Feeds arbitrary bytes to the level file's reader and, when the level is playable, sets a board up
// from it and plays a move in each direction. Any level file (hand-edited, damaged, or made by the
// editor) must be read, refused or played without a crash or undefined behaviour, and the game played
// on a level it accepts must be one the player can store and resume.
#include "FuzzBoard.h"
#include "FuzzFolder.h"

#include "board/Level.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_board::stage();
    // Levels are read from their file (in memory, where the write's fsyncs cost nothing); the path
    // keeps the level number where the game has it.
    static const std::string path = [] {
        std::error_code ignored;
        std::filesystem::create_directories(fuzz_support::runFolder() + "/data/levels", ignored);
        return fuzz_support::runFolder() + "/data/levels/001.plist";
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
