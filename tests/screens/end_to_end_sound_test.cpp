// The whole game heard: the scenario driver's mix recorded through SDL's "disk" driver, which writes
// it to a file at the pace of real time, as a player's speakers would play it.

#include "EndToEnd.h"
#include "support/DiskRecording.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace {

using namespace tarn_test;

struct Heard {
    const char* what;
    Lines steps;
};

std::vector<std::int16_t> readMix(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::int16_t> mix(bytes.size() / 2);
    std::memcpy(mix.data(), bytes.data(), mix.size() * 2);
    return mix;
}

// The music of each screen goes on while the player is there: the second before the player quits is
// not silent. A missing or unreadable tune, a wrong key or a muted default would leave it so.
TEST_F(EndToEndTest, TheMainMenuAndAGameAreNotSilent) {
    const Heard cases[] = {
        {"the main menu", join({firstRunToMenu, {"wait 120"}})},
        {"a free-play game",
         join({firstRunToMenu,
               {"script playEndless(4)", "wait 60", "key LEFT", "wait 20", "key UP", "wait 100"}})},
    };
    for (const Heard& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder data;
        const std::string file = data.file("mix.raw");
        const DriverRun run =
            tarn_test::runProgram("SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE='" + file + "' XDG_DATA_HOME='" +
                                      data.path + "' " + SCENARIO_DRIVER_PROGRAM,
                                  join({c.steps, {"print screen", "quit"}}));
        ASSERT_EQ(run.status, 0) << showLog(run);
        const std::vector<std::int16_t> mix = readMix(file);
        const std::uintmax_t end = mix.size() * 2;
        ASSERT_GT(end, 3 * kBytesPerSecond) << showLog(run);
        EXPECT_GT(rms(mix, end - 2 * kBytesPerSecond, end - kBytesPerSecond), 0.03) << showLog(run);
    }
}

// The level's last move merges its 16 while the game's music plays, and the win jingle follows over
// both: together they stay below full scale, so nothing clips.
TEST_F(EndToEndTest, MusicAMergeAndTheWinJingleTogetherDoNotClip) {
    TempFolder data;
    const std::string file = data.file("mix.raw");
    const DriverRun run = tarn_test::runProgram(
        "SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE='" + file + "' XDG_DATA_HOME='" + data.path + "' " +
            SCENARIO_DRIVER_PROGRAM,
        join({firstRunToMenu, startFirstLevel, winFirstLevel, {"wait 200", "print state", "quit"}}));
    ASSERT_EQ(run.status, 0) << showLog(run);
    ASSERT_EQ(distinct(run), Lines{"state=win"}) << showLog(run);
    const std::vector<std::int16_t> mix = readMix(file);
    ASSERT_GT(mix.size() * 2, 10 * kBytesPerSecond) << showLog(run);
    int peak = 0;
    for (std::int16_t value : mix) {
        peak = std::max(peak, std::abs(static_cast<int>(value)));
    }
    EXPECT_GT(peak, 3000) << "hardly heard";
    EXPECT_LT(peak, 32767) << "clipped";
}

} // namespace
