// Memory (--memory alone, and at the end of --device): the peak memory of the main menu, the first
// level, free play 6 x 6 and a whole game that visits every screen (the menu's achievements and level
// selection, a level, its editor, free play, the menu again), each in a fresh process (this program
// run again) in a window, against the empty window measured in the same round: the peak of the whole
// process's resident size, the larger of its high-water mark (VmHWM) and the resident size sampled
// every millisecond (VmHWM alone misses some peaks), medians over the rounds (runs), and the medians
// of VmHWM alone.

#include "screens/benchmark/ScreensBenchmark.h"

#include "board/Board.h"
#include "board/Episode.h"
#include "board/benchmark/BoardMoves.h"
#include "screens/EditorScene.h"
#include "screens/GameScene.h"
#include "screens/ScreenSwitch.h"

#include <atomic>
#include <thread>
#include <vector>

namespace screens_benchmark {

// The high-water mark of this whole process's resident size (every thread, the OpenGL driver's
// included), from /proc/self/status; 0 when it cannot be read.
long residentHighWaterKilobytes() {
    long kib = 0;
    if (std::FILE* status = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof(line), status)) {
            if (std::sscanf(line, "VmHWM: %ld", &kib) == 1) {
                break;
            }
        }
        std::fclose(status);
    }
    return kib;
}

// The process's resident size read every millisecond on a thread of its own, for as long as it
// lives: the kernel's high-water mark (VmHWM) is not raised by every rise of the resident size (a
// resident size above the final VmHWM is seen in the middle of a run), so the peak reported is the
// larger of the two.
class ResidentSampler {
public:
    ResidentSampler()
        : thread([this] {
              while (!done) {
                  const long now = residentKilobytes();
                  if (now > highest) {
                      highest = now;
                  }
                  std::this_thread::sleep_for(std::chrono::milliseconds(1));
              }
          }) {}
    ~ResidentSampler() {
        done = true;
        thread.join();
    }
    ResidentSampler(const ResidentSampler&) = delete;
    ResidentSampler& operator=(const ResidentSampler&) = delete;

    long highestKilobytes() const { return highest; }

private:
    std::atomic<bool> done{false};
    std::atomic<long> highest{0};
    std::thread thread;
};

// Moves in the current game, each followed by paced frames until the board takes input again; false
// when fewer were made or one never came to rest.
bool movePaced(Game& game, int moveCount) {
    long restarts = 0;
    int made = 0;
    for (long turn = 0; made < moveCount && turn < moveCount * 20L; ++turn) {
        Board* board = boardToMove(game, restarts);
        if (!board) {
            return false;
        }
        if (!tarn_benchmark::moveInRotation(*board, turn)) {
            game.pacedFrame();
            continue;
        }
        ++made;
        const Clock::time_point start = Clock::now();
        while (board->inputLocked && !board->isGameOver() && secondsSince(start) < 5.0) {
            game.pacedFrame();
        }
        if (board->inputLocked && !board->isGameOver()) {
            return false;
        }
    }
    return made == moveCount;
}

// The screens whose peak memory is measured, each in a fresh process: the main menu, the first level
// with moves, free play on a 6 x 6 board with moves, and a whole game that visits every screen in one
// process.
const char* const kMemoryScreens[] = {"menu", "level", "free-play-6x6", "whole-game"};

// Back to the main menu from the game screen, as its menu button goes; false when the menu did not
// come.
bool gameToMenu(Game& game) {
    if (auto* screen = dynamic_cast<GameScene*>(game.application->getScene().get())) {
        screen->toMain();
    }
    for (int i = 0; i < 120 && !dynamic_cast<MainScene*>(game.application->getScene().get()); ++i) {
        game.pacedFrame();
    }
    return dynamic_cast<MainScene*>(game.application->getScene().get()) != nullptr;
}

// Every screen in turn in the one process, as a player who looks at everything goes: the menu's
// achievements and level selection, the first level with moves, its level editor (developer mode)
// and back to the level, free play 6 x 6 with moves, and the menu again. The resident size after
// each stop goes to the log.
bool visitEveryScreen(Game& game) {
    const auto stop = [&game](const char* where) {
        game.pacedFor(1.0);
        std::fprintf(stderr, "whole game: %s, resident %ld KiB, peak %ld KiB\n", where, residentKilobytes(),
                     residentHighWaterKilobytes());
    };
    auto* menu = dynamic_cast<MainScene*>(game.application->getScene().get());
    if (!menu) {
        return false;
    }
    menu->pushState();
    menu->setState("achievements");
    stop("achievements");
    menu->popState();
    menu->setEpisode(1, true);
    stop("level selection");
    Episode* episode = episodeByNumber(1);
    if (!episode || !enterGame(game, [episode] { MainScene::startLevel(episode->levels.front()); })) {
        return false;
    }
    if (!movePaced(game, 30)) {
        return false;
    }
    stop("level");
    auto* screen = dynamic_cast<GameScene*>(game.application->getScene().get());
    if (!screen || !screen->getLevel()) {
        return false;
    }
    // As the game screen's F4 opens it.
    switchScreen(game.application, std::make_shared<EditorScene>(game.application, screen->getLevel()));
    stop("editor");
    if (auto* editor = dynamic_cast<EditorScene*>(game.application->getScene().get())) {
        editor->exitEditor();
    }
    stop("level again");
    if (!gameToMenu(game) || !enterGame(game, [] { MainScene::playEndless(6); })) {
        return false;
    }
    if (!movePaced(game, 30)) {
        return false;
    }
    stop("free play 6 x 6");
    if (!gameToMenu(game)) {
        return false;
    }
    stop("menu");
    return true;
}

// In a fresh process (this program run again with --screen-memory <screen>): the game launched in a
// window at its windowed size, paced as the run loop paces it, brought to the screen and kept there a
// while (with moves where there is a board); prints the window's size and the process's peak
// resident size (VmHWM) at the end, one "key value" a line.
int screenMemory(const std::string& screen) {
    const ResidentSampler sampler;
    Game game(true, false);
    if (!launchToMenu(game, ("memory of " + screen + ": to the menu").c_str())) {
        return 1;
    }
    if (tarn::UserManager::instance()->getSelectedUser() == nullptr) {
        game.application->textInput("Bench");
        game.frame(kPlayFrame);
        game.click({1212.0f, 744.0f});
    }
    game.pacedFor(3.0);
    bool reached = screen == "menu";
    if (screen == "level") {
        Episode* episode = episodeByNumber(1);
        reached = episode && enterGame(game, [episode] { MainScene::startLevel(episode->levels.front()); });
    } else if (screen == "free-play-6x6") {
        reached = enterGame(game, [] { MainScene::playEndless(6); });
    } else if (screen == "whole-game") {
        reached = visitEveryScreen(game);
    }
    if (!reached) {
        std::fprintf(out, "memory of %s: the screen did not come (screen %s)\n", screen.c_str(),
                     game.screenName().c_str());
        return 1;
    }
    if (screen == "level" || screen == "free-play-6x6") {
        game.pacedFor(1.0);
        if (!movePaced(game, 30)) {
            std::fprintf(out, "memory of %s: the 30 moves were not made\n", screen.c_str());
            return 1;
        }
    }
    game.pacedFor(1.0);
    const glm::vec2 size = game.window->getSize();
    const long highWater = residentHighWaterKilobytes();
    std::fprintf(out, "width %.0f\nheight %.0f\npeak_kib %ld\nhwm_kib %ld\n", size.x, size.y,
                 std::max(highWater, sampler.highestKilobytes()), highWater);
    std::fflush(out);
    game.quit();
    return 0;
}

// Rounds of: the menu, the empty window of the same size, a level, free play 6 x 6 and the whole
// game, each a fresh process started from here, in the reverse order every other round; every
// screen's peak resident size against the empty window's of its round, and the medians over the
// rounds. A screen or window that gives no figure ends the rounds. A first, uncounted menu run adds the
// player and warms the disk cache.
int memoryRounds(long rounds) {
    const std::string self = thisProgram().string();
    runForFigures(self + " --screen-memory menu");
    // Every screen starts from the players' folder as the first run left it: a level left in play
    // would otherwise be resumed at the next launch.
    const std::filesystem::path home = std::getenv("XDG_DATA_HOME");
    const std::filesystem::path players = home / TidesApp::kDataFolderName;
    const std::filesystem::path firstRun = home / "first-run";
    std::filesystem::copy(players, firstRun, std::filesystem::copy_options::recursive);
    const auto measure = [&](const char* screen) {
        std::error_code ignored;
        std::filesystem::remove_all(players, ignored);
        std::filesystem::copy(firstRun, players, std::filesystem::copy_options::recursive, ignored);
        return runForFigures(self + " --screen-memory " + screen);
    };
    std::map<std::string, std::vector<double>> ratios;
    std::map<std::string, std::vector<double>> highWaterRatios;
    std::vector<double> references;
    std::fprintf(
        out,
        "peak resident size (the larger of VmHWM and the resident size sampled every millisecond) in "
        "a window, each screen in a fresh process, %ld rounds:\n",
        rounds);
    for (long round = 0; round < rounds; ++round) {
        std::map<std::string, double> peaks;
        std::map<std::string, double> highWaters;
        double reference = 0.0;
        double referenceHighWater = 0.0;
        std::string size;
        // The screens' order alternates from round to round (the empty window measured after the
        // first), so that none is always measured right after the same one.
        const size_t screenCount = sizeof(kMemoryScreens) / sizeof(kMemoryScreens[0]);
        for (size_t step = 0; step < screenCount; ++step) {
            const char* screen = kMemoryScreens[round % 2 == 0 ? step : screenCount - 1 - step];
            const std::map<std::string, double> figures = measure(screen);
            const auto peak = figures.find("peak_kib");
            if (peak == figures.end()) {
                std::fprintf(out, "  round %ld: %s gave no figure\n", round + 1, screen);
                std::fflush(out);
                return 1;
            }
            peaks[screen] = peak->second;
            highWaters[screen] = figures.count("hwm_kib") ? figures.at("hwm_kib") : 0.0;
            if (reference <= 0.0) {
                size = std::to_string(static_cast<int>(figures.count("width") ? figures.at("width") : 0)) +
                       " x " +
                       std::to_string(static_cast<int>(figures.count("height") ? figures.at("height") : 0));
                const Reference measured =
                    runReferenceWindow({figures.count("width") ? figures.at("width") : 1280.0,
                                        figures.count("height") ? figures.at("height") : 720.0});
                reference = static_cast<double>(measured.peakKib);
                referenceHighWater = static_cast<double>(measured.highWaterKib);
                if (reference <= 0.0) {
                    std::fprintf(out, "  round %ld: the empty window gave no figure\n", round + 1);
                    std::fflush(out);
                    return 1;
                }
                references.push_back(reference);
            }
        }
        std::fprintf(out, "  round %ld: %s, empty window %.0f KiB;", round + 1, size.c_str(), reference);
        // Every screen and the empty window gave their figures, or the round ended above.
        for (const char* screen : kMemoryScreens) {
            const double ratio = peaks[screen] / reference;
            ratios[screen].push_back(ratio);
            if (referenceHighWater > 0.0) {
                highWaterRatios[screen].push_back(highWaters[screen] / referenceHighWater);
            }
            std::fprintf(out, " %s %.0f KiB (%.3fx)", screen, peaks[screen], ratio);
        }
        std::fprintf(out, "\n");
    }
    if (!references.empty()) {
        std::fprintf(out, "  medians: empty window %.0f KiB;", percentile(references, 0.5));
        for (const char* screen : kMemoryScreens) {
            if (!ratios[screen].empty()) {
                std::fprintf(out, " %s %.3fx", screen, percentile(ratios[screen], 0.5));
            }
        }
        std::fprintf(out, " (goal: at most 1.25x)\n  medians of VmHWM alone, against the empty window's:");
        for (const char* screen : kMemoryScreens) {
            if (!highWaterRatios[screen].empty()) {
                std::fprintf(out, " %s %.3fx", screen, percentile(highWaterRatios[screen], 0.5));
            }
        }
        std::fprintf(out, "\n");
    }
    std::fflush(out);
    return references.empty() ? 1 : 0;
}

} // namespace screens_benchmark
