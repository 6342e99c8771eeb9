// Measures the board headless, with the game's atlases and effects, on the headless renderer:
//  - moves per second of endless play on a 4 x 4 and an 8 x 8 board: the directions in turn, each
//    move that changed the board settled by the game's frames (1/60 s each, scheduler, actions,
//    events and the draw) until input reopens (per wall second and per second of the main thread's
//    CPU time); a lost game starts again; with the heap allocations
//    of a frame that starts a move (the move's call and the frame after it: median and worst);
//  - the CPU time of drawing a full 8 x 8 board (64 pieces of every value, some crated, locked and
//    iced) per frame, beginFrame to endFrame (median, 90th percentile, worst), with the draw calls.
// Run it from the repository root: the atlases and effects come from data/. The player's profile
// lives in a temporary folder; the engine's log goes to the standard error.
//
//   board_benchmark [moves=2000] [frames=300]

#include "board/benchmark/BoardMoves.h"
#include "core/benchmark/BenchmarkSupport.h"
#include "core/benchmark/HeapCounter.h"

#include "board/Board.h"
#include "board/Cell.h"
#include "board/Piece.h"
#include "core/Application.h"
#include "render/HeadlessRender.h"
#include "scene/ResourceCache.h"
#include "scene/Scene.h"

#include <glm/mat4x4.hpp>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace {

using tarn_benchmark::HeapCounter;
using tarn_benchmark::percentile;

constexpr float kFrameTime = 1.0f / 60.0f;
constexpr float kBoardSide = 800.0f;
constexpr long kWarmUpFrames = 30;
// A move still animating after this many frames (10 s of game time) never came to rest.
constexpr long kMostFramesPerMove = 600;

class BenchmarkApp : public tarn::Application {
public:
    glm::vec2 designSize() override { return {1920.0f, 1080.0f}; }
    glm::vec2 defaultWindowSize() override { return {1920.0f, 1080.0f}; }
    void setup() override {}
};

double threadCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// An endless board of that side centred on a scene of the application's, on stage.
std::shared_ptr<Board> placeBoard(BenchmarkApp& app, unsigned side) {
    auto scene = std::make_shared<tarn::Scene>(&app);
    app.setScene(scene);
    auto board = std::make_shared<Board>(side);
    board->setSize(glm::vec2(kBoardSide, kBoardSide));
    board->setPosition(glm::vec2((1920.0f - kBoardSide) / 2.0f, (1080.0f - kBoardSide) / 2.0f));
    scene->addChild(board);
    return board;
}

struct PlayFigures {
    long moves = 0;
    long refused = 0;
    long games = 1;
    long frames = 0;
    double seconds = 0.0;
    // The main thread's CPU time: on a busy machine the wall time says more about the neighbours.
    double cpuSeconds = 0.0;
    // Heap allocations of each frame that started a move: the move and the frame after it.
    std::vector<double> startAllocations;
    bool settled = true;
};

// Every move is checked: it counted one more on the board and came to rest (settled is false when one
// did not, or when no direction moved a board whose game goes on).
PlayFigures play(BenchmarkApp& app, unsigned side, long moveCount) {
    std::shared_ptr<Board> board = placeBoard(app, side);
    // Drawn once before its first move, as on the screen.
    app.update(kFrameTime);
    PlayFigures figures;
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = threadCpuSeconds();
    long refusedInARow = 0;
    for (long turn = 0; figures.moves < moveCount; ++turn) {
        if (board->isGameOver()) {
            board->startGame();
            ++figures.games;
        }
        HeapCounter::restart(true);
        if (!tarn_benchmark::moveInRotation(*board, turn)) {
            HeapCounter::counting = false;
            ++figures.refused;
            if (++refusedInARow == 4) {
                figures.settled = false;
                break;
            }
            continue;
        }
        refusedInARow = 0;
        ++figures.moves;
        bool first = true;
        long frames = 0;
        while (board->inputLocked && !board->isGameOver() && frames < kMostFramesPerMove) {
            app.update(kFrameTime);
            ++figures.frames;
            ++frames;
            if (first) {
                HeapCounter::counting = false;
                figures.startAllocations.push_back(static_cast<double>(HeapCounter::allocations));
                first = false;
            }
        }
        HeapCounter::counting = false;
        if (board->inputLocked && !board->isGameOver()) {
            figures.settled = false;
            break;
        }
    }
    figures.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    figures.cpuSeconds = threadCpuSeconds() - cpuStart;
    return figures;
}

struct DrawFigures {
    std::vector<double> times;
    unsigned drawCalls = 0;
    size_t pieces = 0;
};

DrawFigures drawFullBoard(BenchmarkApp& app, tarn::HeadlessRender& render, long frameCount) {
    std::shared_ptr<Board> board = placeBoard(app, 8);
    const int values[] = {2, 4, 8, 16, 32, 64, 128, 256, 512, 1024, 2048, 4096, 8192};
    DrawFigures figures;
    for (Cell* cell : board->cells) {
        const size_t index = cell->x + cell->y * board->width;
        std::shared_ptr<Piece> piece = board->createPiece(values[index % 13]);
        cell->setPiece(piece);
        piece->setCrated(index % 7 == 3);
        piece->setLocked(index % 11 == 5);
        piece->setIced(index % 13 == 8);
        ++figures.pieces;
    }
    std::shared_ptr<tarn::Scene> scene = app.getScene();
    for (long frame = -kWarmUpFrames; frame < frameCount; ++frame) {
        // The frame's other passes, outside the measurement: the pieces' animations run on.
        app.update(kFrameTime);
        const auto start = std::chrono::steady_clock::now();
        render.beginFrame();
        render.clear(tarn::Color(0));
        render.setViewport(tarn::Rect(0, 0, 1920, 1080));
        render.setTransform(glm::mat4(1.0f));
        scene->render();
        render.endFrame();
        const auto end = std::chrono::steady_clock::now();
        if (frame >= 0) {
            figures.times.push_back(std::chrono::duration<double, std::milli>(end - start).count());
            figures.drawCalls = render.getDrawCalls();
        }
    }
    return figures;
}

} // namespace

int main(int argc, char** argv) {
    long moveCount = 2000;
    long frameCount = 300;
    if (!tarn_benchmark::parseCounts(argc, argv, {&moveCount, &frameCount})) {
        std::fprintf(stderr, "usage: %s [moves=2000] [frames=300]\n", argv[0]);
        return 2;
    }
    // The figures keep the standard output; the engine's log lines go with the errors.
    std::FILE* out = ::fdopen(::dup(STDOUT_FILENO), "w");
    ::dup2(STDERR_FILENO, STDOUT_FILENO);
    std::string folder = (std::filesystem::temp_directory_path() / "board-benchmark-XXXXXX").string();
    if (!::mkdtemp(folder.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    ::setenv("XDG_DATA_HOME", folder.c_str(), 1);
    ::setenv("SDL_AUDIODRIVER", "dummy", 0);

    tarn::HeadlessRender render;
    tarn::BaseRender::setCurrent(&render);
    tarn::ResourceCache& cache = tarn::ResourceCache::instance();
    cache.setRenderer(&render);
    if (cache.loadAtlas("theme_flat.xml").getSize().x == 0.0f ||
        cache.loadAtlas("effects.xml").getSize().x == 0.0f) {
        std::fprintf(stderr, "no atlases under data/atlases: run from the repository root\n");
        return 1;
    }
    BenchmarkApp app;
    tarn::setApplication(&app);

    for (unsigned side : {4u, 8u}) {
        const PlayFigures figures = play(app, side, moveCount);
        if (!figures.settled) {
            std::fprintf(
                out, "%ux%u endless: after %ld moves a move did not come to rest or none moved the board\n",
                side, side, figures.moves);
            std::fclose(out);
            return 1;
        }
        std::fprintf(
            out,
            "%ux%u endless: %ld moves in %.3f s, %.0f moves/s, %.0f moves per CPU second (%.1f frames per "
            "move, %ld refused, %ld games); a frame that starts a move: %.0f allocations (median), %.0f "
            "(worst)\n",
            side, side, figures.moves, figures.seconds, figures.moves / figures.seconds,
            figures.moves / figures.cpuSeconds,
            static_cast<double>(figures.frames) / static_cast<double>(figures.moves), figures.refused,
            figures.games, percentile(figures.startAllocations, 0.5),
            percentile(figures.startAllocations, 1.0));
    }
    const DrawFigures draw = drawFullBoard(app, render, frameCount);
    std::fprintf(
        out,
        "drawing a full 8x8 board (%zu pieces), %ld frames after %ld of warm-up: median %.3f ms, 90th "
        "percentile %.3f ms, worst %.3f ms; %u draw calls per frame\n",
        draw.pieces, frameCount, kWarmUpFrames, percentile(draw.times, 0.5), percentile(draw.times, 0.9),
        percentile(draw.times, 1.0), draw.drawCalls);
    std::fclose(out);
    app.getScene()->exitStage();
    tarn::setApplication(nullptr);
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return 0;
}
