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
//  - the heap allocations of a frame that starts a move on the game screen (the arrow key's press as
//    the run loop hands it over, and the frame after it: median and worst), in the first level and
//    in free play;
//  - draw calls per frame on the game screen against the changes of bound texture and clip between
//    consecutive draws (the fewest batches that draw order allows), with what ended each batch;
//  - with --device, in a real window at its windowed size and fullscreen, paced as the run loop
//    paces it: the share of a core of the main menu, the level selection, a level and a paused level
//    after 5 s of sitting still, the frames presented per second during moves, and the peak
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
// error.
//
//   screens_benchmark [--device | --memory] [moves=300] [runs=5]

#include "board/benchmark/BoardMoves.h"
#include "core/benchmark/BenchmarkSupport.h"
#include "core/benchmark/HeapCounter.h"
#include "core/benchmark/WindowBenchmark.h"

#include "board/Board.h"
#include "board/Episode.h"
#include "core/Application.h"
#include "core/Keys.h"
#include "core/Value.h"
#include "oslayer/win32.h"
#include "platform/FramePacer.h"
#include "platform/MessageHandler.h"
#include "platform/Platform.h"
#include "platform/RunLoop.h"
#include "platform/WindowWin.h"
#include "render/HeadlessRender.h"
#include "render/VertexData.h"
#include "render/d3d/RenderD3D.h"
#include "scene/ResourceCache.h"
#include "scene/Scene.h"
#include "screens/BuildSwitches.h"
#include "screens/EditorScene.h"
#include "screens/GameScene.h"
#include "screens/LoadScene.h"
#include "screens/MainScene.h"
#include "screens/ScreenSwitch.h"
#include "screens/TidesApp.h"
#include "services/Achievements.h"
#include "services/UserManager.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <cxxabi.h>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <typeinfo>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using tarn_benchmark::percentile;
using tarn_benchmark::residentKilobytes;

constexpr const char* kAchievementGroupPrefix = "grp.TallyTownReduvadoz.";
constexpr float kPlayFrame = 1.0f / 60.0f;
// Past this the menu is taken as never reached (the splash and the loading take a few seconds).
constexpr double kLaunchLimitSeconds = 60.0;
// A move whose animations have not settled after this many frames is left as it is.
constexpr int kMostFramesPerMove = 600;

// The figures' stream: the standard output as it was before the log was turned aside.
std::FILE* out = nullptr;
// Where a launch's child leaves its seconds for the summary: memory shared with the parent.
double* launchSeconds = nullptr;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

long peakKilobytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// The headless back end that also counts, while recording, the changes of the draw state (bound
// texture, clip) between consecutive draws with geometry, and what made each batch go out.
class RecordingRender : public tarn::HeadlessRender {
public:
    bool recording = false;
    unsigned stateChanges = 0;
    unsigned draws = 0;
    std::map<std::string, unsigned> batchEnds;

    void startRecording() {
        recording = true;
        stateChanges = 0;
        draws = 0;
        batchEnds.clear();
        hasLast = false;
    }

    void drawVertexData(const tarn::VertexData& data) override {
        if (recording && !data.indices.empty()) {
            ++draws;
            const State now{getBoundTexture().get(), isClipEnabled(), getClipRect()};
            if (!hasLast || !(now == last)) {
                ++stateChanges;
            }
            last = now;
            hasLast = true;
        }
        const char* before = cause;
        cause = "batch full";
        HeadlessRender::drawVertexData(data);
        cause = before;
    }
    void bindTexture(const std::shared_ptr<tarn::Texture>& texture) override {
        cause = "texture bound";
        HeadlessRender::bindTexture(texture);
        cause = "other";
    }
    void unbindTexture() override {
        cause = "texture unbound";
        HeadlessRender::unbindTexture();
        cause = "other";
    }
    void setClip(const tarn::Rect& rect, bool screenSpace) override {
        cause = "clip set";
        HeadlessRender::setClip(rect, screenSpace);
        cause = "other";
    }
    void disableClip() override {
        cause = "clip disabled";
        HeadlessRender::disableClip();
        cause = "other";
    }
    void endFrame() override {
        cause = "end of frame";
        HeadlessRender::endFrame();
        cause = "other";
    }

protected:
    void submit() override {
        if (recording) {
            ++batchEnds[cause];
        }
    }

private:
    struct State {
        const tarn::Texture* texture;
        bool clip;
        tarn::Rect rect;
        bool operator==(const State& other) const {
            return texture == other.texture && clip == other.clip &&
                   (!clip || (rect.x == other.rect.x && rect.y == other.rect.y &&
                              rect.width == other.rect.width && rect.height == other.rect.height));
        }
    };
    State last{nullptr, false, tarn::Rect()};
    bool hasLast = false;
    const char* cause = "other";
};

// The game's application with its frames, as the run loop drives it: headless on the recording back
// end, or in a window of its own.
class Game {
public:
    explicit Game(bool device, bool fullscreen = false) {
        assignBuildSwitches();
        if (!portalsVersion) {
            tarn::Achievements::setGroupPrefix(kAchievementGroupPrefix);
            tarn::Platform::instance().startServices();
        }
        launched = Clock::now();
        // Never deleted, as in the game: the services point at it to the end of the process.
        application = new TidesApp();
        tarn::setApplication(application);
        if (device) {
            application->setFullscreen(fullscreen);
        }
        application->beforeRun();
        if (device) {
            window = new tarn::WindowWin(application->defaultWindowSize(), fullscreen);
            tarn::Platform::instance().setWindow(window);
            loop = std::make_unique<tarn::FrameLoop>(*window, *application);
        } else {
            headless = new RecordingRender();
            tarn::ResourceCache::instance().setRenderer(headless);
            tarn::BaseRender::setCurrent(headless);
        }
        application->setup();
        previous = Clock::now();
    }

    // One frame with the real time elapsed since the previous one.
    void frame() {
        frame(static_cast<float>(std::chrono::duration<double>(Clock::now() - previous).count()));
    }

    void frame(float dt) {
        previous = Clock::now();
        if (window) {
            tarn_benchmark::drainMessages();
            window->stepFrame(dt);
        } else {
            headless->beginFrame();
            application->update(dt);
            headless->endFrame();
        }
    }

    // A pass of the run loop in the window: the messages, the frame when one is wanted (else a sleep
    // of at most longestWaitMs), then the wait for the display's next refresh.
    void pacedFrame(DWORD longestWaitMs = 100) {
        loop->pass(longestWaitMs);
        previous = Clock::now();
    }

    // Passes of the run loop for that long.
    void pacedFor(double seconds) {
        const Clock::time_point start = Clock::now();
        for (double passed = 0.0; passed < seconds; passed = secondsSince(start)) {
            pacedFrame(static_cast<DWORD>(std::ceil((seconds - passed) * 1000.0)));
        }
    }

    std::string screenName() const {
        std::shared_ptr<tarn::Scene> scene = application->getScene();
        if (!scene) {
            return "";
        }
        const tarn::Scene& current = *scene;
        int status = 0;
        char* plain = abi::__cxa_demangle(typeid(current).name(), nullptr, nullptr, &status);
        std::string name = status == 0 && plain ? plain : typeid(current).name();
        std::free(plain);
        return name;
    }

    // The main menu is current and, when it asks for a name, its name entry holds the keyboard.
    bool menuInteractive() const {
        auto* menu = dynamic_cast<MainScene*>(application->getScene().get());
        if (!menu) {
            return false;
        }
        return tarn::UserManager::instance()->getSelectedUser() != nullptr ||
               menu->getTextInputNode() != nullptr;
    }

    void click(const glm::vec2& design) {
        const glm::vec2 scale = application->getInputScale();
        const glm::vec2 offset = application->getInputOffset();
        const glm::vec2 at{design.x / scale.x + offset.x, design.y / scale.y + offset.y};
        application->mouseMove(at, tarn::BUTTON_LEFT);
        application->mouseDown(at, tarn::BUTTON_LEFT);
        frame(kPlayFrame);
        application->mouseUp(at, tarn::BUTTON_LEFT);
        frame(kPlayFrame);
    }

    void quit() {
        application->requestExit();
        frame(kPlayFrame);
        application->onExit();
        tarn::UserManager::saveAtExit();
    }

    TidesApp* application = nullptr;
    RecordingRender* headless = nullptr;
    tarn::WindowWin* window = nullptr;
    std::unique_ptr<tarn::FrameLoop> loop;
    Clock::time_point launched;
    Clock::time_point previous;
};

// Brings the game to its interactive menu, printing when each screen came; false past the limit.
bool launchToMenu(Game& game, const char* label) {
    std::string screen;
    std::string steps;
    long frames = 0;
    while (!game.menuInteractive()) {
        if (secondsSince(game.launched) > kLaunchLimitSeconds) {
            std::fprintf(out, "%s: no interactive menu after %.0f s (screen %s)\n", label,
                         kLaunchLimitSeconds, game.screenName().c_str());
            return false;
        }
        game.frame();
        ++frames;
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
    if (launchSeconds) {
        *launchSeconds = seconds;
    }
    return true;
}

int launchFirstRun(bool device) {
    Game game(device);
    if (!launchToMenu(game, "launch, first run (name question)")) {
        return 1;
    }
    // The player the later runs find: the name typed and confirmed with the menu's "Add" button.
    game.application->textInput("Bench");
    game.frame(kPlayFrame);
    game.click({1212.0f, 744.0f});
    for (int i = 0; i < 40; ++i) {
        game.frame(kPlayFrame);
    }
    const bool added = tarn::UserManager::instance()->getSelectedUser() != nullptr;
    game.quit();
    if (!added) {
        std::fprintf(out, "the name question did not add the player\n");
        return 1;
    }
    return 0;
}

int launchAgain(bool device) {
    Game game(device);
    return launchToMenu(game, "launch, player already there") ? 0 : 1;
}

// One load of the preloading list, serially on this thread: each entry read, decoded and uploaded.
void preloadSerially() {
    tarn::ResourceCache& cache = tarn::ResourceCache::instance();
    const tarn::Value list = tarn::Value::fromPlistFile(cache.resolvePath(LoadScene::kPreloadPath));
    const std::string atlasPrefix = LoadScene::kAtlasPrefix;
    for (size_t index = 0; index < list.size(); ++index) {
        const std::string entry = list.at(index).toString();
        tarn::SpriteFrame frame = entry.compare(0, atlasPrefix.size(), atlasPrefix) == 0
                                      ? cache.loadAtlas(entry.substr(atlasPrefix.size()))
                                      : cache.getFrame(entry);
        frame.uploadTexture();
    }
}

// One load through the loading screen: its worker decodes, this thread takes and uploads what it
// hands over, updating once per 1/60 s frame as in the game, or as fast as it can.
uint32_t preloadOnWorker(TidesApp* application, bool paced) {
    auto screen = std::make_shared<LoadScene>(application);
    Clock::time_point next = Clock::now();
    screen->onEnterStage();
    while (screen->getDoneCount() < screen->getItemCount()) {
        if (paced) {
            next += std::chrono::microseconds(16667);
            std::this_thread::sleep_until(next);
        }
        screen->onUpdate(kPlayFrame);
    }
    screen->onExitStage();
    return screen->getItemCount();
}

int preloading(long runs) {
    RecordingRender render;
    tarn::ResourceCache& cache = tarn::ResourceCache::instance();
    cache.setRenderer(&render);
    tarn::BaseRender::setCurrent(&render);
    // For its search folders only: the players are never read, so the screen never moves on.
    auto* application = new TidesApp();
    tarn::setApplication(application);
    const char* const ways[] = {"loading screen's worker, main thread at 60 frames/s",
                                "loading screen's worker, main thread unpaced", "serially on the main thread",
                                "serially on a thread of its own, joined"};
    constexpr int kWays = 4;
    std::vector<double> times[kWays];
    uint32_t items = 0;
    // The first round warms the disk cache and is not counted.
    for (long run = -1; run < runs; ++run) {
        for (int way = 0; way < kWays; ++way) {
            cache.clearFrames();
            cache.clearXmlCache();
            const Clock::time_point start = Clock::now();
            if (way < 2) {
                items = preloadOnWorker(application, way == 0);
            } else if (way == 2) {
                preloadSerially();
            } else {
                std::thread(preloadSerially).join();
            }
            const double ms = secondsSince(start) * 1000.0;
            if (run >= 0) {
                times[way].push_back(ms);
            }
        }
    }
    std::fprintf(out, "preloading %u entries, %ld runs (wall time):\n", items, runs);
    for (int way = 0; way < kWays; ++way) {
        std::fprintf(out, "  %-52s median %7.1f ms (min %.1f, max %.1f)\n", ways[way],
                     percentile(times[way], 0.5), percentile(times[way], 0.0), percentile(times[way], 1.0));
    }
    return 0;
}

struct Moves {
    long made = 0;
    long refused = 0;
    long restarts = 0;
    long unsettled = 0;
    long frames = 0;
};

// The game screen's board, a new game begun when the last one is over (counted in restarts); null
// when no game screen is current.
Board* boardToMove(Game& game, long& restarts) {
    auto* screen = dynamic_cast<GameScene*>(game.application->getScene().get());
    Board* board = screen ? screen->getBoard() : nullptr;
    if (board && board->gameOver) {
        board->startGame();
        ++restarts;
    }
    return board;
}

Moves play(Game& game, long count) {
    Moves moves;
    for (long turn = 0; moves.made < count && turn < count * 20; ++turn) {
        Board* board = boardToMove(game, moves.restarts);
        if (!board) {
            break;
        }
        if (!tarn_benchmark::moveInRotation(*board, turn)) {
            ++moves.refused;
            game.frame(kPlayFrame);
            continue;
        }
        ++moves.made;
        int frames = 0;
        while (board->inputLocked && !board->gameOver && frames < kMostFramesPerMove) {
            game.frame(kPlayFrame);
            ++frames;
        }
        moves.unsettled += frames == kMostFramesPerMove ? 1 : 0;
        moves.frames += frames;
    }
    return moves;
}

bool enterGame(Game& game, const std::function<void()>& start);

// The heap allocations of the frames that started moves: of the ordinary moves (the game went on) and
// of every move (those that ended a game too, whose frame starts the end's pop-up).
struct MoveAllocations {
    std::vector<double> ordinary;
    std::vector<double> all;
};

// Moves through the arrow keys, each settled before the next: the heap allocations of every frame
// that starts one (the key's press and the frame after it), for the moves that changed the board. A
// game that ends is started again as the menu starts it, so that its pop-up does not take the keys.
MoveAllocations arrowMoveAllocations(Game& game, const std::function<void()>& start, long count) {
    using tarn_benchmark::HeapCounter;
    const int keys[] = {tarn::KEY_LEFT, tarn::KEY_UP, tarn::KEY_RIGHT, tarn::KEY_DOWN};
    MoveAllocations allocations;
    for (long turn = 0; static_cast<long>(allocations.all.size()) < count && turn < count * 20; ++turn) {
        auto* screen = dynamic_cast<GameScene*>(game.application->getScene().get());
        Board* board = screen ? screen->getBoard() : nullptr;
        if (board && (board->gameOver || screen->getCurrentState() != "default") && !enterGame(game, start)) {
            break;
        }
        screen = dynamic_cast<GameScene*>(game.application->getScene().get());
        board = screen ? screen->getBoard() : nullptr;
        if (!board) {
            break;
        }
        const std::size_t before = board->history.size();
        const int key = keys[turn % 4];
        HeapCounter::restart(true);
        game.application->keyDown(key);
        game.frame(kPlayFrame);
        HeapCounter::counting = false;
        const double counted = static_cast<double>(HeapCounter::allocations);
        game.application->keyUp(key);
        if (board->history.size() == before) {
            continue;
        }
        allocations.all.push_back(counted);
        for (int frames = 1; board->inputLocked && !board->gameOver && frames < kMostFramesPerMove;
             ++frames) {
            game.frame(kPlayFrame);
        }
        if (!board->gameOver && game.application->getScene().get() == screen &&
            screen->getCurrentState() == "default") {
            allocations.ordinary.push_back(counted);
        }
    }
    return allocations;
}

// A recorded frame of the current screen: its draw calls against the draw state's changes.
void countDrawCalls(Game& game, const char* label) {
    RecordingRender& render = *game.headless;
    render.startRecording();
    render.beginFrame();
    game.application->update(kPlayFrame);
    render.endFrame();
    render.recording = false;
    std::string ends;
    for (const auto& [cause, count] : render.batchEnds) {
        ends += " " + cause + "=" + std::to_string(count);
    }
    std::fprintf(out,
                 "%s: %u draw calls per frame, %u texture/clip changes in draw order (%u draws)%s; batches "
                 "ended by:%s\n",
                 label, render.getDrawCalls(), render.stateChanges, render.draws,
                 render.getDrawCalls() > render.stateChanges ? " - MORE CALLS THAN CHANGES" : "",
                 ends.c_str());
}

// Starts a game through the menu's own calls, lets its screen come on and closes what a player
// closes before the first move: the tutorial overlay, then the objectives' pop-up.
bool enterGame(Game& game, const std::function<void()>& start) {
    start();
    for (int step = 0; step < 3; ++step) {
        for (int i = 0; i < 60; ++i) {
            game.frame(kPlayFrame);
        }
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

int playing(long moveCount) {
    Game game(false);
    if (!launchToMenu(game, "play: to the menu")) {
        return 1;
    }
    const long atMenu = peakKilobytes();
    std::fprintf(out, "at the menu: peak resident size %ld KiB, resident now %ld KiB\n", atMenu,
                 residentKilobytes());
    struct Mode {
        const char* label;
        std::function<void()> start;
    };
    Episode* episode = episodeByNumber(1);
    const Mode modes[] = {
        {"level 1", [episode] { MainScene::startLevel(episode->levels.front()); }},
        {"free play 4x4", [] { MainScene::playEndless(4); }},
    };
    for (const Mode& mode : modes) {
        if ((mode.start == nullptr) || !enterGame(game, mode.start)) {
            std::fprintf(out, "%s: the game screen did not come (screen %s)\n", mode.label,
                         game.screenName().c_str());
            continue;
        }
        const long before = peakKilobytes();
        const long residentBefore = residentKilobytes();
        countDrawCalls(game, (std::string(mode.label) + ", first frame").c_str());
        const Clock::time_point start = Clock::now();
        const Moves moves = play(game, moveCount);
        const double seconds = secondsSince(start);
        countDrawCalls(game, (std::string(mode.label) + ", after the moves").c_str());
        const MoveAllocations allocations = arrowMoveAllocations(game, mode.start, std::min(moveCount, 200L));
        if (!allocations.ordinary.empty()) {
            std::fprintf(out,
                         "%s: a frame that starts a move (arrow key): %.0f heap allocations (median), %.0f "
                         "(worst) in %zu ordinary moves; %.0f (worst) with the %zu that ended a game\n",
                         mode.label, percentile(allocations.ordinary, 0.5),
                         percentile(allocations.ordinary, 1.0), allocations.ordinary.size(),
                         percentile(allocations.all, 1.0),
                         allocations.all.size() - allocations.ordinary.size());
        }
        const long after = peakKilobytes();
        std::fprintf(
            out,
            "%s: %ld moves (%ld refused, %ld restarts, %ld unsettled, %ld frames) in %.2f s; peak resident "
            "size %ld "
            "KiB, its growth %+ld KiB during play, %+ld KiB since the menu; resident now %ld KiB (%+ld KiB "
            "during play)\n",
            mode.label, moves.made, moves.refused, moves.restarts, moves.unsettled, moves.frames, seconds,
            after, after - before, after - atMenu, residentKilobytes(), residentKilobytes() - residentBefore);
        // Back to the menu for the next mode.
        if (auto* screen = dynamic_cast<GameScene*>(game.application->getScene().get())) {
            screen->toMain();
            for (int i = 0; i < 120; ++i) {
                game.frame(kPlayFrame);
            }
        }
    }
    game.quit();
    return 0;
}

// CPU seconds of the whole process, every thread (the software rasteriser's included).
double processCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// After sitting still for a while, the share of one core the screen costs, and the frames run and
// presented per second meanwhile.
void measureStill(Game& game, const char* label) {
    constexpr double kStillSeconds = 5.0;
    game.pacedFor(kStillSeconds);
    tarn::d3d::RenderD3D& render = *game.window->getRenderer();
    const double cpu = processCpuSeconds();
    const unsigned long presented = render.getPresentedFrames();
    const unsigned long walks = game.loop->getFrames();
    const Clock::time_point start = Clock::now();
    game.pacedFor(kStillSeconds);
    const double wall = secondsSince(start);
    const double frames = static_cast<double>(game.loop->getFrames() - walks);
    std::fprintf(
        out,
        "  %-26s %5.1f %% of a core over %.0f s after %.0f s still; %.1f frames (walks of the scene)/s, "
        "%.1f presented/s\n",
        label, 100.0 * (processCpuSeconds() - cpu) / wall, wall, kStillSeconds, frames / wall,
        static_cast<double>(render.getPresentedFrames() - presented) / wall);
}

// The frames presented per second while moves and merges animate: from each move until input
// reopens, as the player sees it.
void measureMoves(Game& game, int moveCount) {
    tarn::d3d::RenderD3D& render = *game.window->getRenderer();
    std::vector<double> rates;
    std::vector<double> frameRates;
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
        if (!tarn_benchmark::moveInRotation(*board, turn)) {
            game.pacedFrame();
            continue;
        }
        while (board->inputLocked && !board->gameOver && secondsSince(start) < 5.0) {
            game.pacedFrame();
        }
        // A move that ended the game hands over to the end's pop-up instead of settling.
        if (!board->gameOver) {
            const double seconds = secondsSince(start);
            const unsigned long shown = render.getPresentedFrames() - presented;
            rates.push_back(static_cast<double>(shown) / seconds);
            frameRates.push_back(static_cast<double>(shown + render.getSkippedFrames() - skipped) / seconds);
        }
        game.pacedFor(0.2);
    }
    if (!rates.empty()) {
        std::fprintf(
            out,
            "  during %zu moves: %.1f frames presented per second of %.1f run (medians; slowest move "
            "%.1f presented); the display's refresh rate %u Hz (0: unknown, paced at 60)\n",
            rates.size(), percentile(rates, 0.5), percentile(frameRates, 0.5), percentile(rates, 0.0),
            render.getRefreshRate());
        const unsigned long presented = render.getPresentedFrames() - presentedAtStart;
        std::fprintf(out,
                     "  moves: %.2f ms of CPU (whole process) per presented frame, %.1f presented frames per "
                     "CPU second\n",
                     presented > 0
                         ? 1000.0 * (processCpuSeconds() - cpuAtStart) / static_cast<double>(presented)
                         : 0.0,
                     static_cast<double>(presented) / (processCpuSeconds() - cpuAtStart));
    }
}

// Runs a program and reads the "key value" lines among those it prints.
std::map<std::string, double> runForFigures(const std::string& command) {
    std::map<std::string, double> figures;
    if (std::FILE* pipe = popen(command.c_str(), "r")) {
        char line[512] = {};
        char key[64] = {};
        double value = 0.0;
        while (std::fgets(line, sizeof(line), pipe)) {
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
    const ssize_t length = readlink("/proc/self/exe", self, sizeof(self) - 1);
    return length > 0 ? std::filesystem::path(std::string(self, static_cast<size_t>(length))) : "";
}

// The reference window's figures: peak resident KiB and share of a core.
struct Reference {
    // The larger of its high-water mark and its resident size sampled each frame; the mark alone.
    long peakKib = 0;
    long highWaterKib = 0;
    double coreShare = 0.0;
};

Reference runReferenceWindow(const glm::vec2& size) {
    const std::filesystem::path program = thisProgram().parent_path() / ".." / "src" / "empty_window";
    const std::map<std::string, double> figures =
        runForFigures(program.string() + " " + std::to_string(static_cast<int>(size.x)) + " " +
                      std::to_string(static_cast<int>(size.y)) + " 6");
    Reference reference;
    reference.peakKib = figures.count("peak_kib") ? static_cast<long>(figures.at("peak_kib")) : 0;
    reference.highWaterKib = figures.count("hwm_kib") ? static_cast<long>(figures.at("hwm_kib")) : 0;
    reference.coreShare = figures.count("core_share") ? figures.at("core_share") : 0.0;
    return reference;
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
    if (auto* menu = dynamic_cast<MainScene*>(game.application->getScene().get())) {
        menu->setEpisode(1, true);
        measureStill(game, "level selection");
    }
    Episode* episode = episodeByNumber(1);
    if (episode && enterGame(game, [episode] { MainScene::startLevel(episode->levels.front()); })) {
        measureStill(game, "level");
        if (auto* screen = dynamic_cast<GameScene*>(game.application->getScene().get())) {
            screen->pushState();
            screen->setState("menu");
            measureStill(game, "paused level");
        }
    }
    // Moves in free play, where every move settles on the board.
    if (enterGame(game, [] { MainScene::playEndless(4); })) {
        measureMoves(game, 20);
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

// Moves in the current game, each followed by paced frames until the board takes input again.
void movePaced(Game& game, int moveCount) {
    long restarts = 0;
    int made = 0;
    for (long turn = 0; made < moveCount && turn < moveCount * 20L; ++turn) {
        Board* board = boardToMove(game, restarts);
        if (!board) {
            return;
        }
        if (!tarn_benchmark::moveInRotation(*board, turn)) {
            game.pacedFrame();
            continue;
        }
        ++made;
        const Clock::time_point start = Clock::now();
        while (board->inputLocked && !board->gameOver && secondsSince(start) < 5.0) {
            game.pacedFrame();
        }
    }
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
    movePaced(game, 30);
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
    movePaced(game, 30);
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
        movePaced(game, 30);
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

// Rounds of: the menu, the empty window of the same size, a level, free play 6 x 6, each a fresh
// process started from here; every screen's peak resident size against the empty window's of its
// round, and the medians over the rounds. A first, uncounted menu run adds the player and warms the
// disk cache.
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
        for (const char* screen : kMemoryScreens) {
            const std::map<std::string, double> figures = measure(screen);
            const auto peak = figures.find("peak_kib");
            if (peak == figures.end()) {
                std::fprintf(out, "  round %ld: %s gave no figure\n", round + 1, screen);
                continue;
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
                references.push_back(reference);
            }
        }
        std::fprintf(out, "  round %ld: %s, empty window %.0f KiB;", round + 1, size.c_str(), reference);
        for (const char* screen : kMemoryScreens) {
            if (peaks.count(screen) == 0) {
                continue;
            }
            const double ratio = reference > 0.0 ? peaks[screen] / reference : 0.0;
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
    const bool memoryOnly = argc > 1 && std::strcmp(argv[1], "--memory") == 0;
    if (memoryOnly) {
        argv[1] = argv[0];
        --argc;
        ++argv;
    }
    const bool device = tarn_benchmark::takeDeviceFlag(argc, argv);
    long moveCount = 300;
    long runs = 5;
    if (!tarn_benchmark::parseCounts(argc, argv, {&moveCount, &runs})) {
        std::fprintf(stderr, "usage: %s [--device | --memory] [moves=300] [runs=5]\n", argv[0]);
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
    failures += inChild([runs] { return preloading(runs); }) != 0;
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
