// Plays free play as long as a patient player might, with the whole application headless on the real
// data, and measures what the game costs as it grows, in windows of moves:
//  - for a new player (added at the menu's name question of a first start), a fresh 6 x 6 board,
//    then, in a first start again, a fresh 4 x 4 board as far as its one game goes: the arrow keys
//    Left, Up, Right and Down in turn, each key's move run to rest by the game's frames of 1/60 s and
//    the frame after it, which hands the saved game over;
//  - per window: the main thread's CPU time per settled move (CLOCK_THREAD_CPUTIME_ID, every frame of
//    the window counted, those of refused keys too); the bytes the process wrote per settled move
//    (/proc/self/io "wchar": every byte any thread handed to write(), the profile and its temporary
//    copy, less the engine's log, which goes to a file of its own whose growth is taken off); the
//    profile file's size and the resident size after the window's last move. Each move's save is
//    waited for, so that none is dropped for a newer one and the count does not follow the disk's
//    speed. The first 100 moves are also measured on their own; with --first, whose figure is
//    compared with other builds' and counts no bytes, the saves are not waited for, as the game never
//    waits for them;
//  - then the launch of the game on a profile of seven players, each with the game saved at move
//    2,000 (or at the last move played), against seven players as fresh as the new player: wall time
//    from the application's construction to the first screen a player can use (the resumed board
//    taking input, or the menu) and to the menu (from the resumed board through its Menu button),
//    each launch a fresh process, paced at 60 frames a second as the run loop paces it, the two kinds
//    alternating (fresh first in odd rounds, saved first in even ones) after one uncounted launch of
//    each when there are several rounds; medians.
// The goals are printed with their ratios, and "GOAL MISSED" where one is. Every move is checked: the
// key changed the board, the board came to rest and counted exactly one more move; a launch counts
// only when its screen came and the resumed board holds the saved game's moves. A figure is printed
// only for work so checked; anything else ends the program with status 1 and the log's last lines.
// Each game is a process of its own (a fork), its players' folder a fresh temporary one.
//
// scripts/endless_benchmark.sh builds an older revision with this file copied in, so it asks the
// game for nothing an older tree lacks. Run it from the repository root: data/ is read from there.
//
//   endless_benchmark [--check] [moves=5000] [window=200] [launches=5]
//   endless_benchmark [--check] --first [moves=100]   only the first moves of a fresh 6 x 6 board:
//                              prints "first_moves_ms_per_move MS" for a comparison of builds
// --check, first, is the test suite's short form: every part goes its whole way and checks what it
// checks, but the screens come in frames of the game's 1/60 s, unpaced (the launch times say nothing).

#include "board/Board.h"
#include "board/Cell.h"
#include "board/Piece.h"
#include "core/Application.h"
#include "core/Keys.h"
#include "core/StringUtils.h"
#include "core/Value.h"
#include "core/benchmark/BenchmarkSupport.h"
#include "platform/Platform.h"
#include "render/HeadlessRender.h"
#include "scene/Scene.h"
#include "screens/BuildSwitches.h"
#include "screens/GameScene.h"
#include "screens/MainScene.h"
#include "screens/TidesApp.h"
#include "services/Achievements.h"
#include "services/User.h"
#include "services/UserManager.h"
// The resource cache has lived in the engine's core and, later, in its scene layer.
#if __has_include("scene/ResourceCache.h")
#define ENDLESS_RESOURCE_CACHE_HEADER "scene/ResourceCache.h"
#else
#define ENDLESS_RESOURCE_CACHE_HEADER "core/ResourceCache.h"
#endif
#include ENDLESS_RESOURCE_CACHE_HEADER

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr float kFrame = 1.0f / 60.0f;
// Generous, for the sanitizer build on a loaded machine: a screen that has not come by then never will.
constexpr double kScreenLimitSeconds = 180.0;
// A move still animating after this many frames (10 s of game time) never came to rest.
constexpr int kMostFramesPerMove = 600;
// Four refused keys in a row: no direction moves the board, though the game is not over.
constexpr long kMostRefusedInARow = 4;
// The move whose saved game the seven players' profile holds.
constexpr long kSavedGameMove = 2000;
// The goals: the CPU per move at these moves against the first window, and the bytes written per
// move and the resident size at kSavedGameMove and at the last of them against the first window's.
constexpr long kLaterMoves[] = {2000, 5000};
constexpr double kCpuGrowthGoal = 1.5;
constexpr double kBytesGrowthGoal = 1.2;
constexpr double kResidentGrowthGoal = 1.2;
constexpr double kLaunchGoal = 1.2;

// The figures' stream: the standard output as it was before the log was turned aside.
std::FILE* out = nullptr;
fs::path folder;

const char* const kPlayerNames[] = {"Ann", "Bea", "Cid", "Dot", "Eve", "Fay", "Gus"};

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double threadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// One "key: value" entry of a /proc file; -1 when it cannot be read.
long long procEntry(const char* path, const char* key) {
    long long value = -1;
    if (std::FILE* file = std::fopen(path, "r")) {
        char line[256];
        const size_t length = std::strlen(key);
        while (std::fgets(line, sizeof(line), file)) {
            if (std::strncmp(line, key, length) == 0 && line[length] == ':') {
                value = std::atoll(line + length + 1);
                break;
            }
        }
        std::fclose(file);
    }
    return value;
}

long long fileBytes(const fs::path& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 ? static_cast<long long>(status.st_size) : 0;
}

fs::path profilePath() {
    return folder / TidesApp::kDataFolderName / "users.xml";
}

fs::path logPath(const std::string& label) {
    return folder / ("log-" + label);
}

void writeFile(const fs::path& path, const std::string& text) {
    if (std::FILE* file = std::fopen(path.c_str(), "w")) {
        std::fwrite(text.data(), 1, text.size(), file);
        std::fclose(file);
    }
}

// The log's last lines on the figures' stream, after a failure.
void showLogTail(const std::string& label) {
    std::FILE* log = std::fopen(logPath(label).c_str(), "r");
    if (!log) {
        return;
    }
    std::vector<std::string> lines;
    char line[1024];
    while (std::fgets(line, sizeof(line), log)) {
        lines.emplace_back(line);
        if (lines.size() > 30) {
            lines.erase(lines.begin());
        }
    }
    std::fclose(log);
    std::fprintf(out, "  the log's last lines (%s):\n", label.c_str());
    for (const std::string& kept : lines) {
        std::fprintf(out, "    %s", kept.c_str());
    }
}

// Waits for the profile writer's thread where the game has one (true); a game that writes on the
// main thread has nothing to wait for (false).
template <typename Players>
auto waitForWrites(Players& players, int) -> decltype(players.waitForWrites(), true) {
    players.waitForWrites();
    return true;
}
template <typename Players> bool waitForWrites(Players&, long) {
    return false;
}

// The game's application driven as the run loop drives it, on the headless renderer; its engine log
// goes to the label's file.
class Game {
public:
    explicit Game(const std::string& label) {
        const int log = ::open(logPath(label).c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (log >= 0) {
            ::dup2(log, STDOUT_FILENO);
            ::dup2(log, STDERR_FILENO);
            ::close(log);
        }
        assignBuildSwitches();
        if (!portalsVersion) {
            tarn::Achievements::setGroupPrefix("grp.TallyTownReduvadoz.");
            tarn::Platform::instance().startServices();
        }
        launched = Clock::now();
        // Never deleted, as in the game: the services point at it to the end of the process.
        application = new TidesApp();
        tarn::setApplication(application);
        application->beforeRun();
        render = new tarn::HeadlessRender();
        tarn::ResourceCache::instance().setRenderer(render);
        tarn::BaseRender::setCurrent(render);
        application->setup();
        previous = Clock::now();
    }

    void frame(float dt) {
        previous = Clock::now();
        render->beginFrame();
        application->update(dt);
        render->endFrame();
    }
    // A frame with the real time elapsed since the last, as the run loop gives it.
    void frame() { frame(static_cast<float>(secondsSince(previous))); }

    GameScene* gameScreen() const { return dynamic_cast<GameScene*>(application->getScene().get()); }
    bool menuShown() const { return dynamic_cast<MainScene*>(application->getScene().get()) != nullptr; }
    bool onMenu() const { return menuShown() && tarn::UserManager::instance()->getSelectedUser() != nullptr; }

    TidesApp* application = nullptr;
    tarn::HeadlessRender* render = nullptr;
    Clock::time_point launched;
    Clock::time_point previous;
};

// The cells' values, row by row (0 for an empty cell): what a move changes.
std::vector<int> boardValues(const Board& board) {
    std::vector<int> values;
    values.reserve(board.cells.size());
    for (const Cell* cell : board.cells) {
        values.push_back(cell && cell->piece ? cell->piece->value : 0);
    }
    return values;
}

// With --check (the test suite's short form), the screens come in frames of the game's 1/60 s, each
// after a millisecond's rest, instead of paced at 60 a second: the splash's seconds pass without being
// waited for in real time, and the loading screen's worker, which takes real time, is waited for
// without this thread spinning thousands of frames meanwhile. The launch times then say nothing.
bool gameTimeToScreens = false;

// Frames paced at 60 a second, as the run loop paces them, until the condition holds; false past the
// limit.
bool framesUntil(Game& game, const std::function<bool()>& reached) {
    const Clock::time_point start = Clock::now();
    Clock::time_point next = start;
    while (!reached()) {
        if (secondsSince(start) > kScreenLimitSeconds) {
            return false;
        }
        if (gameTimeToScreens) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            game.frame(kFrame);
            continue;
        }
        next += std::chrono::microseconds(16667);
        std::this_thread::sleep_until(next);
        game.frame();
    }
    return true;
}

// Free play on a board of the side, started as the menu starts it, its cards closed as a player closes
// them; the board taking the arrow keys, or null.
Board* enterFreePlay(Game& game, unsigned side) {
    MainScene::playEndless(side);
    const Clock::time_point start = Clock::now();
    while (secondsSince(start) < kScreenLimitSeconds) {
        game.frame(kFrame);
        GameScene* screen = game.gameScreen();
        Board* board = screen ? screen->getBoard() : nullptr;
        if (!board) {
            continue;
        }
        if (screen->getCurrentState() == "tutorial") {
            screen->popState();
        } else if (screen->getCurrentState() == "prestart") {
            screen->startGame();
        } else if (screen->getCurrentState() == "default" && !board->inputLocked && board->width == side &&
                   board->getMovesMade() == 0) {
            return board;
        }
    }
    return nullptr;
}

// What the window's figures are read from.
struct Stamp {
    double cpuMs = 0.0;
    long long written = 0;
    long long logged = 0;
    long made = 0;

    static Stamp now(const std::string& label, long made) {
        Stamp stamp;
        stamp.cpuMs = threadCpuMs();
        stamp.written = procEntry("/proc/self/io", "wchar");
        stamp.logged = fileBytes(logPath(label));
        stamp.made = made;
        return stamp;
    }
};

struct Window {
    long first = 0;
    long last = 0;
    double cpuMsPerMove = 0.0;
    double bytesPerMove = 0.0;
    long long profileBytes = 0;
    long residentKib = 0;
};

const Window* windowEndingAt(const std::vector<Window>& windows, long move) {
    for (const Window& window : windows) {
        if (window.last == move) {
            return &window;
        }
    }
    return nullptr;
}

// "(at most 1.5x)" or "(at most 1.5x) - GOAL MISSED".
void printGoal(const char* what, double ratio, double goal) {
    std::fprintf(out, "  %s: %.2fx (goal: at most %.1fx)%s\n", what, ratio, goal,
                 ratio <= goal ? "" : " - GOAL MISSED");
}

// Where playSide keeps copies of the profile: as the new player left it (empty: none) and after move
// `savedAt` (0: none).
struct KeptProfiles {
    fs::path fresh;
    long savedAt = 0;
    fs::path saved;
};

// One side's game from a fresh start in this process, a new player added at the menu's name question:
// up to `moves` settled moves (fewer when the game ends), figures per window of `window` moves. With
// `firstOnly`, only the figure of all the moves. 0 when every move was checked.
int playSide(unsigned side, long moves, long window, bool firstOnly, const KeptProfiles& keep) {
    const std::string label = "free-play-" + std::to_string(side);
    char title[64];
    std::snprintf(title, sizeof(title), "free play %ux%u", side, side);
    Game game(label);
    tarn::UserManager& players = *tarn::UserManager::instance();
    if (!framesUntil(game, [&game] { return game.menuShown(); })) {
        std::fprintf(out, "%s: the main menu never came\n", title);
        showLogTail(label);
        return 1;
    }
    if (!players.getSelectedUser()) {
        players.addUser(kPlayerNames[0]);
        players.save();
        game.frame(kFrame);
        waitForWrites(players, 0);
    }
    if (!game.onMenu()) {
        std::fprintf(out, "%s: the new player was not added\n", title);
        return 1;
    }
    if (!keep.fresh.empty()) {
        std::error_code ignored;
        fs::copy_file(profilePath(), keep.fresh, fs::copy_options::overwrite_existing, ignored);
    }
    Board* board = enterFreePlay(game, side);
    if (!board) {
        std::fprintf(out, "%s: the board never came to take the keys\n", title);
        showLogTail(label);
        return 1;
    }
    GameScene* screen = game.gameScreen();
    const int keys[] = {tarn::KEY_LEFT, tarn::KEY_UP, tarn::KEY_RIGHT, tarn::KEY_DOWN};
    std::vector<Window> windows;
    long made = 0;
    long refused = 0;
    long refusedInARow = 0;
    double firstHundredMs = -1.0;
    bool ended = false;
    Stamp start = Stamp::now(label, 0);
    const Stamp atFirstMove = start;
    if (!firstOnly) {
        std::fprintf(out,
                     "%s, windows of %ld moves: main-thread CPU per settled move; bytes written per "
                     "settled move (the log's taken off; %s); after the window's last move the "
                     "profile's size and the resident size:\n",
                     title, window,
                     waitForWrites(players, 0) ? "each save waited for on the profile writer's thread"
                                               : "this build writes its saves on the main thread");
        std::fflush(out);
    }
    const auto closeWindow = [&](bool partial) {
        const Stamp end = Stamp::now(label, made);
        const long count = made - start.made;
        if (count <= 0) {
            return;
        }
        Window row;
        row.first = start.made + 1;
        row.last = made;
        row.cpuMsPerMove = (end.cpuMs - start.cpuMs) / static_cast<double>(count);
        row.bytesPerMove = static_cast<double>((end.written - start.written) - (end.logged - start.logged)) /
                           static_cast<double>(count);
        row.profileBytes = fileBytes(profilePath());
        row.residentKib = procEntry("/proc/self/status", "VmRSS");
        windows.push_back(row);
        std::fprintf(out,
                     "  moves %5ld-%5ld%s: %9.3f ms  %11.0f B/move  profile %10lld B  resident %7ld KiB\n",
                     row.first, row.last, partial ? " (the game ended)" : "", row.cpuMsPerMove,
                     row.bytesPerMove, row.profileBytes, row.residentKib);
        std::fflush(out);
        // The printing and the looks at the files are not the next window's.
        start = Stamp::now(label, made);
    };
    for (long turn = 0; made < moves; ++turn) {
        if (game.gameScreen() != screen || screen->getBoard() != board ||
            screen->getCurrentState() != "default") {
            std::fprintf(
                out, "%s: after %ld moves the board no longer takes the keys (screen state \"%s\")\n", title,
                made, game.gameScreen() ? game.gameScreen()->getCurrentState().c_str() : "gone");
            showLogTail(label);
            return 1;
        }
        const std::vector<int> before = boardValues(*board);
        const int64_t countedBefore = board->getMovesMade();
        const int key = keys[turn % 4];
        game.application->keyDown(key);
        game.frame(kFrame);
        game.application->keyUp(key);
        int frames = 0;
        while (board->inputLocked && !board->isGameOver() && frames < kMostFramesPerMove) {
            game.frame(kFrame);
            ++frames;
        }
        if (board->inputLocked && !board->isGameOver()) {
            std::fprintf(out, "%s: move %ld never came to rest\n", title, made + 1);
            return 1;
        }
        // The frame after the one that reopened input hands the running game to the writer.
        game.frame(kFrame);
        // Only where bytes are counted: the game's main thread never waits for the writer, and the
        // wait's sleep and wake-up, a tenth of a millisecond of this thread's CPU a move, would count
        // against this build in the comparison with one that stored nothing.
        if (!firstOnly) {
            waitForWrites(players, 0);
        }
        const bool changed = boardValues(*board) != before;
        if (!changed && board->getMovesMade() == countedBefore) {
            ++refused;
            if (++refusedInARow >= kMostRefusedInARow && !board->isGameOver()) {
                std::fprintf(out, "%s: after %ld moves no key moves the board, yet the game goes on\n", title,
                             made);
                return 1;
            }
            continue;
        }
        refusedInARow = 0;
        if (!changed || board->getMovesMade() != countedBefore + 1) {
            std::fprintf(out, "%s: move %ld changed the board %s and its count from %lld to %lld\n", title,
                         made + 1, changed ? "" : "not", static_cast<long long>(countedBefore),
                         static_cast<long long>(board->getMovesMade()));
            return 1;
        }
        ++made;
        if (made == 100) {
            firstHundredMs = (threadCpuMs() - atFirstMove.cpuMs) / 100.0;
        }
        if (made == keep.savedAt) {
            // Copied outside the window's count: the copy's CPU and bytes are this program's.
            const Stamp paused = Stamp::now(label, made);
            std::error_code ignored;
            fs::copy_file(profilePath(), keep.saved, fs::copy_options::overwrite_existing, ignored);
            const Stamp resumed = Stamp::now(label, made);
            start.cpuMs += resumed.cpuMs - paused.cpuMs;
            start.written += resumed.written - paused.written;
        }
        if (board->isGameOver()) {
            ended = true;
            break;
        }
        if (!firstOnly && made % window == 0) {
            closeWindow(false);
        }
    }
    if (firstOnly) {
        if (made < moves) {
            std::fprintf(out, "%s: the game ended after %ld of %ld moves\n", title, made, moves);
            return 1;
        }
        std::fprintf(out, "%s: %ld settled moves (%ld keys refused), main-thread CPU per move:\n", title,
                     made, refused);
        std::fprintf(out, "first_moves_ms_per_move %.4f\n", (threadCpuMs() - atFirstMove.cpuMs) / made);
        return 0;
    }
    // Nothing to count when the last window closed with the last move.
    closeWindow(ended);
    std::fprintf(out,
                 "  %ld settled moves checked (the board changed, came to rest and counted one more), %ld "
                 "keys refused%s\n",
                 made, refused, ended ? "; the game ended there" : "");
    if (firstHundredMs >= 0.0) {
        std::fprintf(out, "  moves 1-100: %.3f ms of main-thread CPU per settled move\n", firstHundredMs);
    }
    const Window* first = windows.empty() ? nullptr : &windows.front();
    if (first && first->last == window) {
        std::fprintf(out, "%s, goals against moves 1-%ld:\n", title, window);
        for (const long at : kLaterMoves) {
            const Window* later = windowEndingAt(windows, at);
            char what[160];
            if (!later || later == first) {
                std::fprintf(out, "  moves %ld: not reached (%ld moves in windows of %ld)\n", at, made,
                             window);
                continue;
            }
            std::snprintf(what, sizeof(what), "CPU per settled move, moves %ld-%ld against 1-%ld",
                          later->first, later->last, window);
            printGoal(what, later->cpuMsPerMove / first->cpuMsPerMove, kCpuGrowthGoal);
            if (at == kSavedGameMove) {
                // A settled move writes the profile whole, once: the file after the move is its write.
                std::snprintf(what, sizeof(what),
                              "bytes written by move %ld against move %ld (the profile after each)",
                              later->last, window);
                printGoal(what,
                          first->profileBytes > 0 ? static_cast<double>(later->profileBytes) /
                                                        static_cast<double>(first->profileBytes)
                                                  : 0.0,
                          kBytesGrowthGoal);
                // The first window's moves also fill the undo history and the board, so its mean is
                // told beside, not held to the goal.
                std::fprintf(out, "  bytes written per settled move, moves %ld-%ld against 1-%ld: %.2fx\n",
                             later->first, later->last, window,
                             first->bytesPerMove > 0.0 ? later->bytesPerMove / first->bytesPerMove : 0.0);
            }
        }
        const long lastAt = kLaterMoves[sizeof(kLaterMoves) / sizeof(kLaterMoves[0]) - 1];
        if (const Window* later = windowEndingAt(windows, lastAt)) {
            char what[160];
            std::snprintf(what, sizeof(what), "resident size at move %ld against move %ld", lastAt, window);
            printGoal(what, static_cast<double>(later->residentKib) / static_cast<double>(first->residentKib),
                      kResidentGrowthGoal);
        }
    }
    std::fflush(out);
    return 0;
}

// Where a launch's child leaves its seconds: memory shared with the parent.
struct LaunchFigures {
    double toFirstScreen;
    double toMenu;
};
LaunchFigures* launchFigures = nullptr;

// The game launched on the profile in place: to the first screen a player can use and to the menu.
// With `savedMoves`, the selected player's saved game must come back on the board with that many
// moves, and its Menu button leads to the menu. 0 when the screens came.
int launch(const std::string& label, long savedMoves) {
    Game game(label);
    GameScene* screen = nullptr;
    const bool firstScreen = framesUntil(game, [&game, &screen] {
        // Taken first: a game screen that gave way to the menu is gone.
        screen = game.gameScreen();
        if (game.onMenu()) {
            return true;
        }
        return screen && screen->getBoard() && !screen->getBoard()->inputLocked &&
               screen->getCurrentState() == "default";
    });
    if (!firstScreen) {
        std::fprintf(out, "%s: no screen to play on came\n", label.c_str());
        showLogTail(label);
        return 1;
    }
    launchFigures->toFirstScreen = secondsSince(game.launched);
    if (savedMoves == 0) {
        if (!game.onMenu()) {
            std::fprintf(out, "%s: a game came instead of the menu\n", label.c_str());
            return 1;
        }
        launchFigures->toMenu = launchFigures->toFirstScreen;
        return 0;
    }
    if (!screen || screen->getBoard()->getMovesMade() != savedMoves) {
        std::fprintf(
            out, "%s: the saved game of %ld moves was not resumed (%s)\n", label.c_str(), savedMoves,
            screen ? ("a board of " + std::to_string(screen->getBoard()->getMovesMade()) + " moves").c_str()
                   : "the menu came");
        return 1;
    }
    screen->toMain();
    if (!framesUntil(game, [&game] { return game.onMenu(); })) {
        std::fprintf(out, "%s: the menu never came after the game\n", label.c_str());
        showLogTail(label);
        return 1;
    }
    launchFigures->toMenu = secondsSince(game.launched);
    return 0;
}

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

// A profile of the seven players, each a copy of the given one under a name of its own, behind the
// header of the game's own profile document.
std::string sevenPlayers(const std::string& header, const tarn::Value& player) {
    tarn::Value users(tarn::Value::ARRAY);
    for (const char* name : kPlayerNames) {
        tarn::Value copy = player;
        copy.set(tarn::Value(name), "name");
        users.push(copy);
    }
    tarn::Value document(tarn::Value::DICT);
    document.set(tarn::Value(kPlayerNames[0]), "selected_user_name");
    document.set(users, "users");
    return header + document.toPlist() + "</plist>";
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

// Seven players with the game saved in the profile `saved` against seven as fresh as the one of the
// profile `fresh`, launched alternately.
int launches(const fs::path& fresh, const fs::path& saved, long runs) {
    const tarn::Value savedProfile = tarn::Value::fromPlistFile(saved.string());
    const tarn::Value& player = savedProfile["users"].at(0);
    const long savedMoves = static_cast<long>(player["save"]["movesMade"].asLongLong());
    if (savedMoves <= 0) {
        std::fprintf(out,
                     "launch: no saved game was kept from free play 6x6 (a build that stores none while a "
                     "game runs keeps none); not measured\n");
        return 0;
    }
    const fs::path freshFile = folder / "seven-fresh.xml";
    const fs::path savedFile = folder / "seven-saved.xml";
    const std::string freshText = tarn::readFileToString(fresh.string());
    const std::string header = freshText.substr(0, freshText.find("<dict>"));
    const tarn::Value freshPlayer = tarn::Value::fromPlistFile(fresh.string())["users"].at(0);
    if (header.empty() || freshPlayer.isNil()) {
        std::fprintf(out, "launch: the new player's profile was not kept\n");
        return 1;
    }
    writeFile(freshFile, sevenPlayers(header, freshPlayer));
    writeFile(savedFile, sevenPlayers(header, player));
    void* shared =
        mmap(nullptr, sizeof(LaunchFigures), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (shared == MAP_FAILED) {
        std::perror("mmap");
        return 1;
    }
    launchFigures = static_cast<LaunchFigures*>(shared);
    std::vector<double> freshMenu;
    std::vector<double> savedFirst;
    std::vector<double> savedMenu;
    const auto run = [&](bool withSaves, bool counted) {
        std::error_code ignored;
        fs::create_directories(profilePath().parent_path(), ignored);
        fs::copy_file(withSaves ? savedFile : freshFile, profilePath(), fs::copy_options::overwrite_existing,
                      ignored);
        *launchFigures = LaunchFigures{-1.0, -1.0};
        const std::string label = withSaves ? "launch-saved" : "launch-fresh";
        if (inChild([&] { return launch(label, withSaves ? savedMoves : 0); }) != 0 ||
            launchFigures->toMenu < 0.0) {
            return false;
        }
        if (counted) {
            (withSaves ? savedMenu : freshMenu).push_back(launchFigures->toMenu);
            if (withSaves) {
                savedFirst.push_back(launchFigures->toFirstScreen);
            }
        }
        return true;
    };
    // One uncounted launch of each warms the disk cache, when there are rounds to warm it for.
    bool worked = runs == 1 || (run(false, false) && run(true, false));
    for (long round = 0; worked && round < runs; ++round) {
        const bool savedFirstInRound = round % 2 == 1;
        worked = run(savedFirstInRound, true) && run(!savedFirstInRound, true);
    }
    if (!worked) {
        return 1;
    }
    std::fprintf(
        out,
        "launch on seven players (medians of %ld, alternating; the profile %lld B with saved games of "
        "%ld moves, %lld B fresh):\n"
        "  fresh players: the menu after %.3f s\n"
        "  with saved games: the resumed board after %.3f s, the menu through its Menu button "
        "after %.3f s\n",
        runs, fileBytes(savedFile), savedMoves, fileBytes(freshFile), median(freshMenu), median(savedFirst),
        median(savedMenu));
    char what[160];
    std::snprintf(what, sizeof(what), "to the menu, seven players with games of %ld moves against fresh ones",
                  savedMoves);
    printGoal(what, median(savedMenu) / median(freshMenu), kLaunchGoal);
    return 0;
}

// Takes a leading flag off the arguments: true when it was there, so that the counts that follow read
// as they would without it. Not the benchmark support's helper: an older tree, which this file is
// built in too, has none.
bool takeFlag(int& argc, char**& argv, const char* flag) {
    if (argc < 2 || std::strcmp(argv[1], flag) != 0) {
        return false;
    }
    argv[1] = argv[0];
    --argc;
    ++argv;
    return true;
}

} // namespace

int main(int argc, char** argv) {
    gameTimeToScreens = takeFlag(argc, argv, "--check");
    const bool firstOnly = takeFlag(argc, argv, "--first");
    const char* const program = argv[0];
    long moves = firstOnly ? 100 : 5000;
    long window = 200;
    long runs = 5;
    const bool usable = firstOnly ? tarn_benchmark::parseCounts(argc, argv, {&moves})
                                  : tarn_benchmark::parseCounts(argc, argv, {&moves, &window, &runs});
    if (!usable) {
        std::fprintf(stderr,
                     "usage: %s [--check] [moves=5000] [window=200] [launches=5]\n"
                     "       %s [--check] --first [moves=100]\n",
                     program, program);
        return 2;
    }
    if (!fs::exists("data/preload.plist")) {
        std::fprintf(stderr, "no data/preload.plist: run from the repository root\n");
        return 1;
    }
    out = ::fdopen(::dup(STDOUT_FILENO), "w");
    std::string made = (fs::temp_directory_path() / "endless-benchmark-XXXXXX").string();
    if (!::mkdtemp(made.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    folder = made;
    ::setenv("XDG_DATA_HOME", folder.c_str(), 1);
    ::setenv("SDL_AUDIODRIVER", "dummy", 0);
    const auto freshStart = [] {
        std::error_code ignored;
        fs::remove_all(folder / TidesApp::kDataFolderName, ignored);
    };
    int failures = 0;
    if (firstOnly) {
        freshStart();
        failures += inChild([moves] { return playSide(6, moves, moves, true, KeptProfiles()); }) != 0;
    } else {
        KeptProfiles kept{folder / "new-player.xml", std::min(moves, kSavedGameMove),
                          folder / "saved-game.xml"};
        std::fprintf(out, "free play headless, %ld moves a board at most, windows of %ld moves\n", moves,
                     window);
        for (const unsigned side : {6u, 4u}) {
            freshStart();
            failures += inChild([=] {
                            return playSide(side, moves, window, false, side == 6 ? kept : KeptProfiles());
                        }) != 0;
        }
        if (failures == 0) {
            failures += launches(kept.fresh, kept.saved, runs) != 0;
        }
    }
    std::fclose(out);
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    return failures == 0 ? 0 : 1;
}
