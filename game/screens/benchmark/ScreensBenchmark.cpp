/*
 * Drives a game by frames from its launch to the menu and on into play, and runs helper programs
 * whose printed figures it collects. The launch clock is the one the game started in its
 * constructor, so building and setting up the application count towards the time to the menu. The
 * stream for the figures must be set before these helpers print to it.
 */
#include "screens/benchmark/ScreensBenchmark.h"

#include "board/Board.h"
#include "screens/GameScene.h"

#include <sys/resource.h>
#include <thread>
#include <unistd.h>

namespace screens_benchmark {

std::FILE* out = nullptr;
double* launchSeconds = nullptr;
bool gameTimeToMenu = false;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

long peakKilobytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // The high-water mark of the whole process, in KiB on Linux: it never falls, so memory freed
    // earlier still counts.
    return usage.ru_maxrss;
}

bool launchToMenu(Game& game, const char* label) {
    std::string screen;
    std::string steps;
    long frames = 0;
    while (!game.menuInteractive()) {
        // Checked between frames, so a single long frame can overrun the limit before it is
        // noticed.
        if (secondsSince(game.launched) > kLaunchLimitSeconds) {
            std::fprintf(out, "%s: no interactive menu after %.0f s (screen %s)\n", label,
                         kLaunchLimitSeconds, game.screenName().c_str());
            return false;
        }
        if (gameTimeToMenu) {
            // A millisecond's rest a frame: the loading screen's worker, which takes real time, is
            // waited for without this thread spinning thousands of frames meanwhile.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            game.frame(kPlayFrame);
        } else {
            game.frame();
        }
        ++frames;
        // Only a change of screen adds a step, so one that stays for 200 frames is listed once,
        // with the time after its first frame.
        if (game.screenName() != screen) {
            screen = game.screenName();
            char step[160];
            std::snprintf(step, sizeof(step), " %s@%.3f", screen.c_str(), secondsSince(game.launched));
            steps += step;
        }
    }
    const double seconds = secondsSince(game.launched);
    std::fprintf(out, "%s: interactive menu after %.3f s, %ld frames; screens:%s\n", label, seconds, frames,
                 steps.c_str());
    // Null when no one collects the seconds; a failed launch returned earlier and leaves the value
    // untouched.
    if (launchSeconds) {
        *launchSeconds = seconds;
    }
    return true;
}

Board* boardToMove(Game& game, long& restarts) {
    auto* screen = dynamic_cast<GameScene*>(game.application->getScene().get());
    Board* board = screen ? screen->getBoard() : nullptr;
    if (board && board->isGameOver()) {
        board->startGame();
        ++restarts;
    }
    return board;
}

bool enterGame(Game& game, const std::function<void()>& start) {
    start();
    // Three rounds of 60 frames, a second of game time each, closing at most one overlay a round:
    // the tutorial in one, the pop-up in a later one.
    for (int step = 0; step < 3; ++step) {
        for (int i = 0; i < 60; ++i) {
            game.frame(kPlayFrame);
        }
        // Looked up anew each round, as the frames just run may have replaced the scene.
        auto* screen = dynamic_cast<GameScene*>(game.application->getScene().get());
        if (!screen) {
            return false;
        }
        if (screen->getCurrentState() == "tutorial") {
            screen->popState();
        } else if (screen->getCurrentState() == "prestart") {
            screen->startGame();
        }
    }
    return true;
}

std::map<std::string, double> runForFigures(const std::string& command) {
    std::map<std::string, double> figures;
    if (std::FILE* pipe = popen(command.c_str(), "r")) {
        char line[512] = {};
        char key[64] = {};
        double value = 0.0;
        while (std::fgets(line, sizeof(line), pipe)) {
            // The width of 63 leaves room for the terminator in key. "peak_kib 20480" is stored as
            // a figure, a later line with the same key replaces it, and a line of another form is
            // passed on indented.
            if (std::sscanf(line, "%63s %lf", key, &value) == 2) {
                figures[key] = value;
            } else {
                std::fprintf(out, "    %s", line);
            }
        }
        const int status = pclose(pipe);
        if (status != 0) {
            std::fprintf(out, "  (%s: exit status %d)\n", command.c_str(), status);
        }
    }
    return figures;
}

std::filesystem::path thisProgram() {
    char self[4096] = {};
    // readlink() adds no terminator, so the path is built from the returned length; a failure
    // gives an empty path.
    const ssize_t length = readlink("/proc/self/exe", self, sizeof(self) - 1);
    return length > 0 ? std::filesystem::path(std::string(self, static_cast<size_t>(length))) : "";
}

Reference runReferenceWindow(const glm::vec2& size) {
    const std::filesystem::path program = thisProgram().parent_path() / ".." / "src" / "empty_window";
    // The size is cut to whole numbers: 640 x 960 gives the arguments "640 960 6".
    const std::map<std::string, double> figures =
        runForFigures(program.string() + " " + std::to_string(static_cast<int>(size.x)) + " " +
                      std::to_string(static_cast<int>(size.y)) + " 6");
    Reference reference;
    // A figure the program did not print stays 0, also when it could not be started.
    reference.peakKib = figures.count("peak_kib") ? static_cast<long>(figures.at("peak_kib")) : 0;
    reference.highWaterKib = figures.count("hwm_kib") ? static_cast<long>(figures.at("hwm_kib")) : 0;
    reference.coreShare = figures.count("core_share") ? figures.at("core_share") : 0.0;
    return reference;
}

} // namespace screens_benchmark
