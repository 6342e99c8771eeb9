// The whole game heard: the scenario driver's mix recorded through SDL's "disk" driver, which writes
// it to a file at the pace of real time, as a player's speakers would play it.

#include "EndToEnd.h"
#include "support/DiskRecording.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

namespace {

using namespace tarn_test;

std::vector<std::int16_t> readMix(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::int16_t> mix(bytes.size() / 2);
    std::memcpy(mix.data(), bytes.data(), mix.size() * 2);
    return mix;
}

struct Heard {
    const char* what;
    // Where in the file the screen was left.
    std::uintmax_t end;
};

// The music of each screen goes on while the player is there: the second before the player leaves the
// main menu for a game is not silent, nor the game's second before the player quits. A missing or
// unreadable tune, a wrong key or a muted default would leave it so. One start of the game hears both:
// what the file holds when the menu's print arrives was mixed before it, while the menu was on, and
// the menu stays on for a second after the print, however late the print is read.
TEST_F(EndToEndTest, TheMainMenuAndAGameAreNotSilent) {
    TempFolder data;
    const std::string file = data.file("mix.raw");
    std::uintmax_t menuLeft = 0;
    const DriverRun run = tarn_test::runProgram(
        "SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE='" + file + "' XDG_DATA_HOME='" + data.path + "' " +
            SCENARIO_DRIVER_PROGRAM,
        join({firstRunToMenu,
              {"wait 120", "print screen", "wait 60", "script playEndless(4)", "wait 60", "key LEFT",
               "wait 20", "key UP", "wait 100", "print screen", "quit"}}),
        [&](const std::string& line) {
            if (line == "screen=MainScene") {
                std::error_code error;
                const std::uintmax_t size = std::filesystem::file_size(file, error);
                menuLeft = error ? 0 : size;
            }
        });
    ASSERT_EQ(run.status, 0) << showLog(run);
    ASSERT_EQ(distinct(run), (Lines{"screen=MainScene", "screen=GameScene"})) << showLog(run);
    const std::vector<std::int16_t> mix = readMix(file);
    const Heard cases[] = {{"the main menu", menuLeft}, {"a free-play game", mix.size() * 2}};
    for (const Heard& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_GT(c.end, 3 * kBytesPerSecond) << showLog(run);
        EXPECT_GT(rms(mix, c.end - 2 * kBytesPerSecond, c.end - kBytesPerSecond), 0.03) << showLog(run);
    }
}

// The level's last move merges its 16 while the game's music plays, and the win jingle follows over
// both: together they stay below full scale, so nothing clips. The game is one the game stored one
// move before that.
TEST_F(EndToEndTest, MusicAMergeAndTheWinJingleTogetherDoNotClip) {
    TempFolder data;
    keepProfile(data.path, lastMoveOfLevel1);
    const std::string file = data.file("mix.raw");
    const DriverRun run =
        tarn_test::runProgram("SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE='" + file + "' XDG_DATA_HOME='" +
                                  data.path + "' " + SCENARIO_DRIVER_PROGRAM,
                              join({winStoredFirstLevel, {"wait 200", "print state", "quit"}}));
    ASSERT_EQ(run.status, 0) << showLog(run);
    ASSERT_EQ(distinct(run), Lines{"state=win"}) << showLog(run);
    const std::vector<std::int16_t> mix = readMix(file);
    // The game's music and the jingle's whole length (the frames after the win) were heard.
    ASSERT_GT(mix.size() * 2, 5 * kBytesPerSecond) << showLog(run);
    int peak = 0;
    for (std::int16_t value : mix) {
        peak = std::max(peak, std::abs(static_cast<int>(value)));
    }
    EXPECT_GT(peak, 3000) << "hardly heard";
    EXPECT_LT(peak, 32767) << "clipped";
}

} // namespace
