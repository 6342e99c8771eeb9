// In a real window at its windowed size and fullscreen (--device), paced as the run loop paces it: the
// share of a core of the main menu, the level selection, a level and a paused level after 5 s of
// sitting still, the frames presented per second during moves, and the peak resident size beside
// that of an empty SDL + OpenGL window of the same size with one texture
// (src/oslayer/benchmark/empty_window), run right after.

#include "screens/benchmark/ScreensBenchmark.h"

#include "board/Board.h"
#include "board/Episode.h"
#include "board/benchmark/BoardMoves.h"
#include "render/d3d/RenderD3D.h"
#include "screens/GameScene.h"

#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

namespace screens_benchmark {

// CPU seconds of the whole process, every thread (the software rasteriser's included).
double processCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// After sitting still for a while, the share of one core the screen costs, and the frames run and
// presented per second meanwhile.
// CPU seconds of this thread alone (the main thread: the run loop's).
double threadCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// The times this thread gave up the CPU to wait (its wakeups), from /proc/thread-self/status.
long threadWakeups() {
    long switches = 0;
    if (std::FILE* status = std::fopen("/proc/thread-self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof(line), status)) {
            if (std::sscanf(line, "voluntary_ctxt_switches: %ld", &switches) == 1) {
                break;
            }
        }
        std::fclose(status);
    }
    return switches;
}

void measureStill(Game& game, const char* label) {
    constexpr double kStillSeconds = 5.0;
    game.pacedFor(kStillSeconds);
    tarn::d3d::RenderD3D& render = *game.window->getRenderer();
    const double cpu = processCpuSeconds();
    const long wakeups = threadWakeups();
    const unsigned long presented = render.getPresentedFrames();
    const unsigned long walks = game.loop->getFrames();
    const Clock::time_point start = Clock::now();
    game.pacedFor(kStillSeconds);
    const double wall = secondsSince(start);
    const double frames = static_cast<double>(game.loop->getFrames() - walks);
    std::fprintf(
        out,
        "  %-26s %5.2f %% of a core over %.0f s after %.0f s still; %.1f frames (walks of the scene)/s, "
        "%.1f presented/s, %.1f main-thread wakeups/s\n",
        label, 100.0 * (processCpuSeconds() - cpu) / wall, wall, kStillSeconds, frames / wall,
        static_cast<double>(render.getPresentedFrames() - presented) / wall,
        static_cast<double>(threadWakeups() - wakeups) / wall);
}

// The frames presented per second while moves and merges animate: from each move until input
// reopens, as the player sees it. False, with nothing printed, when fewer moves came to rest.
bool measureMoves(Game& game, const char* label, int moveCount) {
    tarn::d3d::RenderD3D& render = *game.window->getRenderer();
    std::vector<double> rates;
    std::vector<double> frameRates;
    std::vector<double> mainThreadMs;
    long restarts = 0;
    const double cpuAtStart = processCpuSeconds();
    const unsigned long presentedAtStart = render.getPresentedFrames();
    for (long turn = 0; static_cast<int>(rates.size()) < moveCount && turn < moveCount * 20; ++turn) {
        Board* board = boardToMove(game, restarts);
        if (!board) {
            break;
        }
        const unsigned long presented = render.getPresentedFrames();
        const unsigned long skipped = render.getSkippedFrames();
        const Clock::time_point start = Clock::now();
        const double threadCpu = threadCpuSeconds();
        if (!tarn_benchmark::moveInRotation(*board, turn)) {
            game.pacedFrame();
            continue;
        }
        while (board->inputLocked && !board->isGameOver() && secondsSince(start) < 5.0) {
            game.pacedFrame();
        }
        // A move that ended the game hands over to the end's pop-up instead of settling.
        if (!board->isGameOver()) {
            // The frame after the one that reopened input writes the running game.
            game.pacedFrame();
            mainThreadMs.push_back(1000.0 * (threadCpuSeconds() - threadCpu));
            const double seconds = secondsSince(start);
            const unsigned long shown = render.getPresentedFrames() - presented;
            rates.push_back(static_cast<double>(shown) / seconds);
            frameRates.push_back(static_cast<double>(shown + render.getSkippedFrames() - skipped) / seconds);
        }
        game.pacedFor(0.2);
    }
    if (static_cast<int>(rates.size()) != moveCount) {
        std::fprintf(out, "  %s: %zu of %d moves came to rest\n", label, rates.size(), moveCount);
        return false;
    }
    std::fprintf(
        out,
        "  %s, during %zu moves: %.1f frames presented per second of %.1f run (medians; slowest move "
        "%.1f presented); the display's refresh rate %u Hz (0: unknown, paced at 60); main thread's "
        "CPU per settled move %.2f ms (median), %.1f settled moves per main-thread CPU second\n",
        label, rates.size(), percentile(rates, 0.5), percentile(frameRates, 0.5), percentile(rates, 0.0),
        render.getRefreshRate(), percentile(mainThreadMs, 0.5), 1000.0 / percentile(mainThreadMs, 0.5));
    const unsigned long presented = render.getPresentedFrames() - presentedAtStart;
    std::fprintf(out,
                 "  moves: %.2f ms of CPU (whole process) per presented frame, %.1f presented frames per "
                 "CPU second\n",
                 presented > 0 ? 1000.0 * (processCpuSeconds() - cpuAtStart) / static_cast<double>(presented)
                               : 0.0,
                 static_cast<double>(presented) / (processCpuSeconds() - cpuAtStart));
    return true;
}
// The game in a real window (fullscreen or at its windowed size), paced as the run loop paces it:
// the still screens' CPU, the frame rate during moves and the peak resident size, beside the
// reference window of the same size measured right after.
int inWindow(bool fullscreen) {
    Game game(true, fullscreen);
    if (!launchToMenu(game, fullscreen ? "window, fullscreen: to the menu" : "window: to the menu")) {
        return 1;
    }
    if (tarn::UserManager::instance()->getSelectedUser() == nullptr) {
        game.application->textInput("Bench");
        game.frame(kPlayFrame);
        game.click({1212.0f, 744.0f});
    }
    const glm::vec2 size = game.window->getSize();
    std::fprintf(out, "in a %s window of %.0f x %.0f:\n", fullscreen ? "fullscreen" : "windowed", size.x,
                 size.y);
    measureStill(game, "main menu");
    // A window nobody sees: minimised (which needs a window manager) and hidden.
    ShowWindow(tarn::mainWindowHandle, SW_MINIMIZE);
    game.pacedFor(0.5);
    measureStill(game, IsIconic(tarn::mainWindowHandle) ? "main menu, minimised"
                                                        : "main menu, minimise refused (no window manager)");
    ShowWindow(tarn::mainWindowHandle, SW_RESTORE);
    ShowWindow(tarn::mainWindowHandle, SW_HIDE);
    measureStill(game, "main menu, hidden");
    ShowWindow(tarn::mainWindowHandle, SW_SHOW);
    game.pacedFor(0.5);
    auto* menu = dynamic_cast<MainScene*>(game.application->getScene().get());
    Episode* episode = episodeByNumber(1);
    if (!menu || !episode) {
        std::fprintf(out, "  the main menu or the first episode is not there (screen %s)\n",
                     game.screenName().c_str());
        return 1;
    }
    menu->setEpisode(1, true);
    measureStill(game, "level selection");
    {
        // The first level as the map starts it: its goals card first.
        MainScene::startLevel(episode->levels.front());
        game.pacedFor(1.0);
        auto* screen = dynamic_cast<GameScene*>(game.application->getScene().get());
        if (screen && screen->getCurrentState() == "tutorial") {
            screen->popState();
        }
        if (screen && screen->getCurrentState() == "prestart") {
            measureStill(game, "level's goals card");
            screen->startGame();
        }
        if (!screen || screen->getCurrentState() != "default") {
            std::fprintf(out, "  level 1's board did not come (screen %s)\n", game.screenName().c_str());
            return 1;
        }
        measureStill(game, "level");
        for (const char* popup : {"menu", "undo_shop"}) {
            screen->pushState();
            screen->setState(popup);
            measureStill(game, popup == std::string("menu") ? "level's pause menu" : "level's undo shop");
            screen->popState();
            game.pacedFor(1.0);
        }
        if (!measureMoves(game, "level 1", 20)) {
            return 1;
        }
    }
    // Moves in free play, where every move settles on the board.
    for (unsigned side : {4u, 6u}) {
        if (enterGame(game, [side] { MainScene::playEndless(side); })) {
            const std::string label = "free play " + std::to_string(side) + "x" + std::to_string(side);
            if (side == 4) {
                measureStill(game, (label + " board").c_str());
            }
            if (!measureMoves(game, label.c_str(), 20)) {
                return 1;
            }
        } else {
            std::fprintf(out, "  free play %ux%u: the game screen did not come\n", side, side);
            return 1;
        }
    }
    const long peak = peakKilobytes();
    game.quit();
    const Reference reference = runReferenceWindow(size);
    std::fprintf(
        out,
        "  peak resident size %ld KiB; the empty SDL + OpenGL window with one texture of the same size: "
        "%ld KiB, %.1f %% of a core; ratio %.2f\n",
        peak, reference.peakKib, 100.0 * reference.coreShare,
        reference.peakKib > 0 ? static_cast<double>(peak) / static_cast<double>(reference.peakKib) : 0.0);
    return 0;
}

} // namespace screens_benchmark
