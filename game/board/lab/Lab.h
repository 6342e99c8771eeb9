#pragma once

// The laboratory's board: one level on the game's own Board, on a scene of an application of its
// own, driven frame by frame, with positions that can be saved and restored so that players and
// searches can try a move and take it back.

#include "board/Board.h"
#include "board/Level.h"
#include "board/lab/HeadlessTool.h"
#include "render/HeadlessRender.h"
#include "services/AnalyticsClient.h"

#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <string>

class Cell;

namespace tarn {
class Achievements;
class Scene;
class UserManager;
} // namespace tarn

namespace level_lab {

constexpr float kSide = 1000.0f;
const char kDirections[] = {'L', 'R', 'U', 'D'};

// Counts the game's ends as the board reports them.
class EndCounter : public tarn::AnalyticsListener {
public:
    // The analytics client keeps its listeners for the process's life: one counter, never destroyed,
    // serves every laboratory of the process.
    static EndCounter& ofProcess();

    void trackEvent(const std::string&) override {}
    void trackEvent(const std::string& name, const std::map<std::string, tarn::Value>&) override {
        if (name == "winLevel") {
            ++wins;
        }
    }
    long wins = 0;
};

// A counter of the global data-source registry, read as a number.
long long source(const char* name);

// Everything a move changes, so that a game can be taken back to a settled position: the board's
// own snapshot plus what it leaves out (the counters, the moves and the random engine).
struct Position {
    BoardSnapshot snapshot;
    long long brokenCrates = 0;
    long long yinyang = 0;
    int64_t movesMade = 0;
    int64_t addedMoves = 0;
    std::mt19937 engine;
};

// What is on the board that the mechanics act on.
struct Census {
    int crated = 0;
    int locked = 0;
    int iced = 0;
    int locks = 0;
    int targets = 0;
    int yin = 0;
    int yang = 0;
    int keys = 0;
};

// The level on a board of its own, on a scene of the application's, driven frame by frame.
class Lab {
public:
    explicit Lab(const std::string& levelFile);

    ~Lab();

    // A new game as entering the level starts it: the game's own spawns, or those of the seed.
    void newGame(const uint32_t* seed);

    // One step as a player makes it: the move, then the frames until it has settled. False when the
    // move was refused or moved nothing.
    bool move(char direction);

    bool canMove(char direction) const;

    bool over() const { return board->isGameOver(); }
    bool won() const { return ends.wins > winsBefore; }

    Position save();

    void restore(const Position& position);

    Census census() const;

    int freeCells() const;

    // What the game has made towards one objective: pieces of its value, points, crates or joins.
    long long towards(const Level::Objective& objective) const;

    // How far the game is towards its objectives: each objective and target counts up to 1.
    double progress() const;

    // The beam's guide: progress, plus how close the board is to the next step of each objective.
    double promise() const;

    std::string key() const;

    // The hammer's blow on the piece of a cell, as the hammer gives it: a piece the board spares
    // (a yin or a yang that an open goal still needs) is not struck.
    void strike(Cell* cell);

    Level* level = nullptr;
    std::shared_ptr<Board> board;
    Census start;

private:
    // 1 when the nearest two pieces of the kinds sit side by side, falling with their distance.
    double pairCloseness(int a, int b) const;

    void settle();

    // The end states the board sets on the scene go; the effects it played run out on their own.
    void resetScene();

    tarn::HeadlessRender renderer;
    board_tools::SquareApp app{kSide};
    EndCounter& ends = EndCounter::ofProcess();
    long winsBefore = 0;
    std::unique_ptr<tarn::UserManager> players;
    std::unique_ptr<tarn::Achievements> achievements;
    std::shared_ptr<tarn::Scene> scene;
    std::unique_ptr<Level> ownLevel;
};

} // namespace level_lab
