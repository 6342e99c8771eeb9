#pragma once

// What the parts of the screens' benchmark share: the figures' stream, the game driven as the run
// loop drives it (BenchmarkGame.h), the way to its menu and into a game, and the programs run beside
// it for reference. Each part is one file of this folder; main.cpp runs them.

#include "screens/benchmark/BenchmarkGame.h"

#include "core/benchmark/BenchmarkSupport.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

class Board;

namespace screens_benchmark {

using Clock = std::chrono::steady_clock;
using tarn_benchmark::percentile;
using tarn_benchmark::residentKilobytes;

constexpr float kPlayFrame = 1.0f / 60.0f;
// Past this the menu is taken as never reached (the splash and the loading take a few seconds).
constexpr double kLaunchLimitSeconds = 60.0;
// A move whose animations have not settled after this many frames is left as it is.
constexpr int kMostFramesPerMove = 600;

// The figures' stream: the standard output as it was before the log was turned aside.
extern std::FILE* out;
// Where a launch's child leaves its seconds for the summary: memory shared with the parent.
extern double* launchSeconds;
// The check's frames (--check): the way to the menu runs frames of a game's 1/60 s each, as the run
// loop paces them, instead of as many as the machine can with the real time elapsed. The same
// screens come in the same order, without spinning through the splash's seconds; the launch times
// then say nothing, and the preloading loads its list once each way, without a warm-up round.
extern bool gameTimeToMenu;

double secondsSince(Clock::time_point start);
long peakKilobytes();

// Brings the game to its interactive menu, printing when each screen came; false past the limit.
// Its frames are unpaced with the real time elapsed, or of a game's time under gameTimeToMenu.
bool launchToMenu(Game& game, const char* label);
// Starts a game through the menu's own calls, lets its screen come on and closes what a player
// closes before the first move: the tutorial overlay, then the objectives' pop-up.
bool enterGame(Game& game, const std::function<void()>& start);
// The game screen's board, a new game begun when the last one is over (counted in restarts); null
// when no game screen is current.
Board* boardToMove(Game& game, long& restarts);

// Runs a program and reads the "key value" lines among those it prints.
std::map<std::string, double> runForFigures(const std::string& command);
std::filesystem::path thisProgram();

// The reference window's figures: peak resident KiB and share of a core.
struct Reference {
    // The larger of its high-water mark and its resident size sampled each frame; the mark alone.
    long peakKib = 0;
    long highWaterKib = 0;
    double coreShare = 0.0;
};
Reference runReferenceWindow(const glm::vec2& size);

// The parts, each run in a process of its own; each returns its exit status.
int launchFirstRun(bool device);
int launchAgain(bool device);
int preloading(long runs);
int playing(long moveCount);
// The heap allocations of the frames that start the first moves of a fresh game (level 1 or free
// play 4 x 4), the moves that bring a pop-up or end the game apart.
int freshMoves(bool level, long count);
int inWindow(bool fullscreen);
int memoryRounds(long rounds);
int screenMemory(const std::string& screen);

} // namespace screens_benchmark
