// Playing, headless: the peak resident size (getrusage) at the menu and after N moves of the first
// level and of free play, with its growth; the heap allocations of a frame that starts a move (the
// arrow key's press as the run loop hands it over, and the frame after it: median and worst); draw
// calls per frame on the game screen against the changes of bound texture and clip between
// consecutive draws (the fewest batches that draw order allows), with what ended each batch.

#include "screens/benchmark/ScreensBenchmark.h"

#include "board/Board.h"
#include "board/Episode.h"
#include "board/benchmark/BoardMoves.h"
#include "core/benchmark/HeapCounter.h"
#include "screens/GameScene.h"

#include <algorithm>
#include <vector>

namespace screens_benchmark {

struct Moves {
    long made = 0;
    long refused = 0;
    long restarts = 0;
    long unsettled = 0;
    long frames = 0;
};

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
        while (board->inputLocked && !board->isGameOver() && frames < kMostFramesPerMove) {
            game.frame(kPlayFrame);
            ++frames;
        }
        moves.unsettled += frames == kMostFramesPerMove ? 1 : 0;
        moves.frames += frames;
    }
    return moves;
}

// The heap allocations of the frames that started moves: of the ordinary moves (the game went on on
// the board), of those after which a pop-up came (a tutorial card, a shop) and of those that ended a
// game (whose frame starts the end's pop-up), and of all of them.
struct MoveAllocations {
    std::vector<double> ordinary;
    std::vector<double> popup;
    std::vector<double> ending;
    std::vector<double> all;
};

// "label: ... median and worst of the ordinary moves, worst of the others".
void printMoveAllocations(const char* label, const MoveAllocations& allocations) {
    if (allocations.ordinary.empty()) {
        return;
    }
    std::fprintf(
        out,
        "%s: a frame that starts a move (arrow key): %.0f heap allocations (median), %.0f (worst) in "
        "%zu ordinary moves; %.0f (worst) in %zu that brought a pop-up; %.0f (worst) in %zu that "
        "ended a game\n",
        label, percentile(allocations.ordinary, 0.5), percentile(allocations.ordinary, 1.0),
        allocations.ordinary.size(), allocations.popup.empty() ? 0.0 : percentile(allocations.popup, 1.0),
        allocations.popup.size(), allocations.ending.empty() ? 0.0 : percentile(allocations.ending, 1.0),
        allocations.ending.size());
}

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
        if (board && (board->isGameOver() || screen->getCurrentState() != "default") &&
            !enterGame(game, start)) {
            break;
        }
        screen = dynamic_cast<GameScene*>(game.application->getScene().get());
        board = screen ? screen->getBoard() : nullptr;
        if (!board) {
            break;
        }
        const int64_t before = board->getMovesMade();
        const int key = keys[turn % 4];
        HeapCounter::restart(true);
        game.application->keyDown(key);
        game.frame(kPlayFrame);
        HeapCounter::counting = false;
        const double counted = static_cast<double>(HeapCounter::allocations);
        game.application->keyUp(key);
        if (board->getMovesMade() == before) {
            continue;
        }
        allocations.all.push_back(counted);
        for (int frames = 1; board->inputLocked && !board->isGameOver() && frames < kMostFramesPerMove;
             ++frames) {
            game.frame(kPlayFrame);
        }
        if (board->isGameOver()) {
            allocations.ending.push_back(counted);
        } else if (game.application->getScene().get() == screen && screen->getCurrentState() == "default") {
            allocations.ordinary.push_back(counted);
        } else {
            allocations.popup.push_back(counted);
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

int freshMoves(bool level, long count) {
    Game game(false);
    if (!launchToMenu(game, "fresh moves: to the menu")) {
        return 1;
    }
    Episode* episode = episodeByNumber(1);
    const std::function<void()> start = [level, episode] {
        if (level) {
            MainScene::startLevel(episode->levels.front());
        } else {
            MainScene::playEndless(4);
        }
    };
    const char* label = level ? "level 1" : "free play 4x4";
    if (!episode || !enterGame(game, start)) {
        std::fprintf(out, "%s: the game screen did not come (screen %s)\n", label, game.screenName().c_str());
        return 1;
    }
    const MoveAllocations allocations = arrowMoveAllocations(game, start, count);
    if (static_cast<long>(allocations.all.size()) != count) {
        std::fprintf(out, "%s: %zu of the first %ld keys moved the board\n", label, allocations.all.size(),
                     count);
        return 1;
    }
    printMoveAllocations(
        (std::string(label) + ", the first " + std::to_string(count) + " moves from a fresh start").c_str(),
        allocations);
    return 0;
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
        if (moves.made != moveCount || moves.unsettled != 0) {
            std::fprintf(out, "%s: %ld of %ld moves made, %ld of them never came to rest\n", mode.label,
                         moves.made, moveCount, moves.unsettled);
            return 1;
        }
        countDrawCalls(game, (std::string(mode.label) + ", after the moves").c_str());
        printMoveAllocations((std::string(mode.label) + ", after the moves").c_str(),
                             arrowMoveAllocations(game, mode.start, std::min(moveCount, 200L)));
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
} // namespace screens_benchmark
