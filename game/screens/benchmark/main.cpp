// Measures the game's screens on the real data, each part in a process of its own (a fork of this
// one), with the players' folder in a temporary XDG_DATA_HOME that the benchmark makes and removes:
//  - launch: wall time from the application's construction to an interactive main menu (the main
//    menu current; on a first run, its name question holding the keyboard), for a first run and for
//    a run with a player already there, with the moment each screen became current. Frames run
//    unpaced with the real elapsed time, as the run loop gives it; headless, or with --device in a
//    real window through the Direct3D 9 renderer (a display is needed; the other parts stay headless);
//  - preloading: the loading screen's own worker against the same list loaded and uploaded serially
//    on the main thread (wall time of each, median of the runs after one of warm-up; the frame and
//    document caches emptied before each load). The loading screen's main thread updates at 60 frames
//    per second as in the game, and again unpaced; the serial load also runs on a thread of its own,
//    which tells the cost of the hand-over from that of the thread;
//  - memory while playing: the peak resident size (getrusage) at the menu and after N moves of the
//    first level and of free play, with its growth;
//  - the heap allocations on the main thread of a frame that starts a move on the game screen (the
//    arrow key's press as the run loop hands it over, and the frame after it: median and worst of
//    the ordinary moves, worst of those that bring a pop-up and of those that end the game), over
//    the first 60 moves (fewer when fewer are asked for) of a fresh level 1 and of fresh free play
//    (each in a process of its own) and again after the moves of the memory part;
//  - draw calls per frame on the game screen against the changes of bound texture and clip between
//    consecutive draws (the fewest batches that draw order allows), with what ended each batch;
//  - with --device, in a real window at its windowed size and fullscreen, paced as the run loop
//    paces it: the share of a core and the main thread's wakeups of the main menu, the level
//    selection, a level's goals card, its board, its pause menu, its undo shop and a free-play board
//    after 5 s of sitting still, the frames presented per second and the main thread's CPU per
//    settled move during moves, and the peak
//    resident size beside that of an empty SDL + OpenGL window of the same size with one texture
//    (src/oslayer/benchmark/empty_window), run right after;
//  - with --memory (only this part) and at the end of --device, the peak memory of the main menu, the
//    first level, free play 6 x 6 and a whole game that visits every screen (the menu's achievements
//    and level selection, a level, its editor, free play, the menu again), each in a fresh process
//    (this program run again) in a window, against the empty window measured in the same round: the
//    peak of the whole process's resident size, the larger of its high-water mark (VmHWM) and the
//    resident size sampled every millisecond (VmHWM alone misses some peaks), medians over the rounds
//    (runs), and the medians of VmHWM alone.
// Run it from the repository root: data/ is read from there. The engine's log goes to the standard
// error. --check, first, is the test suite's short form: every part goes its whole way and checks
// what it checks, but the way to the menu runs frames of a game's 1/60 s (gameTimeToMenu), so that
// no process spins through the splash's seconds, and the launch times say nothing; the preloading has
// no warm-up round.
//
//   screens_benchmark [--check] [--device | --memory] [moves=300] [runs=5]

#include "screens/benchmark/ScreensBenchmark.h"

#include "screens/TidesApp.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/mman.h>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>
#include <vector>

using namespace screens_benchmark;

namespace {

// Runs the part in a child process and waits for it; its status.
int inChild(const std::function<int()>& part) {
    std::fflush(out);
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
        const int status = part();
        std::fflush(out);
        std::fflush(stdout);
        std::_Exit(status);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--screen-memory") == 0) {
        // One screen's memory, run from memoryRounds() in the players' folder it set.
        out = ::fdopen(::dup(STDOUT_FILENO), "w");
        ::dup2(STDERR_FILENO, STDOUT_FILENO);
        const int status = screenMemory(argv[2]);
        std::fclose(out);
        return status;
    }
    gameTimeToMenu = tarn_benchmark::takeLeadingFlag(argc, argv, "--check");
    const bool memoryOnly = tarn_benchmark::takeLeadingFlag(argc, argv, "--memory");
    const bool device = tarn_benchmark::takeLeadingFlag(argc, argv, "--device");
    long moveCount = 300;
    long runs = 5;
    if (!tarn_benchmark::parseCounts(argc, argv, {&moveCount, &runs})) {
        std::fprintf(stderr, "usage: %s [--check] [--device | --memory] [moves=300] [runs=5]\n", argv[0]);
        return 2;
    }
    if (!std::filesystem::exists("data/preload.plist")) {
        std::fprintf(stderr, "no data/preload.plist: run from the repository root\n");
        return 1;
    }
    // The figures keep the standard output; the engine's log lines go with the errors.
    out = ::fdopen(::dup(STDOUT_FILENO), "w");
    ::dup2(STDERR_FILENO, STDOUT_FILENO);
    std::string folder = (std::filesystem::temp_directory_path() / "screens-benchmark-XXXXXX").string();
    if (!::mkdtemp(folder.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    ::setenv("XDG_DATA_HOME", folder.c_str(), 1);
    ::setenv("SDL_AUDIODRIVER", "dummy", 0);
    if (memoryOnly) {
        const int status = memoryRounds(runs);
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
        std::fclose(out);
        return status;
    }
    std::fprintf(out, "%s back end for the launch; %ld moves per game; %ld runs\n",
                 device ? "Direct3D 9 (window)" : "headless", moveCount, runs);

    void* shared = mmap(nullptr, sizeof(double), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (shared == MAP_FAILED) {
        std::perror("mmap");
        return 1;
    }
    launchSeconds = static_cast<double*>(shared);
    int failures = 0;
    std::vector<double> firstRuns;
    std::vector<double> laterRuns;
    for (long run = 0; run < runs; ++run) {
        std::error_code ignored;
        std::filesystem::remove_all(std::filesystem::path(folder) / TidesApp::kDataFolderName, ignored);
        *launchSeconds = -1.0;
        failures += inChild([device] { return launchFirstRun(device); }) != 0;
        if (*launchSeconds >= 0.0) {
            firstRuns.push_back(*launchSeconds);
        }
        *launchSeconds = -1.0;
        failures += inChild([device] { return launchAgain(device); }) != 0;
        if (*launchSeconds >= 0.0) {
            laterRuns.push_back(*launchSeconds);
        }
    }
    if (!firstRuns.empty() && !laterRuns.empty()) {
        std::fprintf(
            out,
            "launch to an interactive menu, median of %zu runs: first run %.3f s, player already there "
            "%.3f s\n",
            firstRuns.size(), percentile(firstRuns, 0.5), percentile(laterRuns, 0.5));
    }
    launchSeconds = nullptr;
    // The parts that play start from the player the launches left, not in a game the last part
    // stored.
    const std::filesystem::path players = std::filesystem::path(folder) / TidesApp::kDataFolderName;
    const std::filesystem::path known = std::filesystem::path(folder) / "known-player";
    std::error_code copied;
    std::filesystem::copy(players, known, std::filesystem::copy_options::recursive, copied);
    const auto knownPlayer = [&players, &known] {
        std::error_code ignored;
        std::filesystem::remove_all(players, ignored);
        std::filesystem::copy(known, players, std::filesystem::copy_options::recursive, ignored);
    };
    failures += inChild([runs] { return preloading(runs); }) != 0;
    for (bool level : {true, false}) {
        knownPlayer();
        failures += inChild([level, moveCount] { return freshMoves(level, std::min(60L, moveCount)); }) != 0;
    }
    knownPlayer();
    failures += inChild([moveCount] { return playing(moveCount); }) != 0;
    if (device) {
        for (bool fullscreen : {false, true}) {
            // Each starts as a first run, not in the game the last one left.
            std::error_code ignored;
            std::filesystem::remove_all(std::filesystem::path(folder) / TidesApp::kDataFolderName, ignored);
            failures += inChild([fullscreen] { return inWindow(fullscreen); }) != 0;
        }
        std::error_code ignored;
        std::filesystem::remove_all(std::filesystem::path(folder) / TidesApp::kDataFolderName, ignored);
        failures += memoryRounds(3) != 0;
    }
    std::fprintf(out, "load average at the end: ");
    if (std::FILE* load = std::fopen("/proc/loadavg", "r")) {
        char text[128] = {};
        if (std::fgets(text, sizeof(text), load)) {
            std::fputs(text, out);
        }
        std::fclose(load);
    }
    std::fclose(out);
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return failures == 0 ? 0 : 1;
}
