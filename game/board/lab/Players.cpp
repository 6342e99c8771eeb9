/*
 * Plays whole games on the laboratory's board by simple rules and sums up how each ended. The
 * loops share one shape: start a game with the spawn seed, choose a direction with a random engine
 * of their own, move, and stop when the game is over or nothing can move. The greedy loop also
 * tries each direction beforehand and takes every trial back, so its real move starts from the
 * very position it judged.
 */
#include "board/lab/Players.h"

#include "board/Level.h"

#include <cmath>
#include <random>
#include <vector>

namespace level_lab {

std::vector<char> movingDirections(Lab& lab) {
    std::vector<char> directions;
    for (char d : kDirections) {
        if (lab.canMove(d)) {
            directions.push_back(d);
        }
    }
    return directions;
}

namespace {

// Whether the game is over because the moves ran out (not won, not stuck).
bool lostByLimit(Lab& lab) {
    // With a limit of 20, none added and 20 made, 0 moves are left and the loss is the limit's;
    // with 1 or more left the game ended for another reason.
    const Board& board = *lab.board;
    return board.isGameOver() && !lab.won() &&
           lab.level->movesLimit() + board.getAddedMoves() - board.getMovesMade() <= 0;
}

GameResult finish(Lab& lab, bool lostAtLimit) {
    GameResult result;
    // A win that came on extra moves is no win here but keeps its count: limit 30, won at move 42,
    // gives won false and winMoves 42.
    result.won = lab.won() && !lostAtLimit;
    result.winMoves = lab.won() ? static_cast<int>(lab.board->getMovesMade()) : -1;
    result.end = lab.census();
    result.brokenCrates = source("broken_crates");
    result.yinyang = source("yinyang");
    return result;
}

} // namespace

GameResult playRandom(Lab& lab, Start start, uint32_t choiceSeed) {
    // Callers may pass the same number as spawn seed and choice seed; the constant keeps this
    // engine from repeating the board's sequence, and each player has a different one.
    std::mt19937 choices(choiceSeed ^ 0x9e3779b9u);
    lab.newGame(start.engineSeed());
    while (!lab.over()) {
        std::vector<char> directions = movingDirections(lab);
        if (directions.empty()) {
            break;
        }
        lab.move(directions[std::uniform_int_distribution<size_t>(0, directions.size() - 1)(choices)]);
    }
    return finish(lab, false);
}

bool playTwoKeys(Lab& lab, Start start, uint32_t choiceSeed, const std::string& keys) {
    std::mt19937 choices(choiceSeed ^ 0x27d4eb2fu);
    lab.newGame(start.engineSeed());
    while (!lab.over()) {
        std::vector<char> moving;
        for (char key : keys) {
            if (lab.canMove(key)) {
                moving.push_back(key);
            }
        }
        if (moving.empty()) {
            break;
        }
        // The draw is over both keys, not over those that move, so a vain press costs a draw but
        // no move.
        const char pressed = keys[std::uniform_int_distribution<size_t>(0, keys.size() - 1)(choices)];
        lab.move(pressed);
    }
    return lab.won();
}

GameResult playGreedy(Lab& lab, Start start, uint32_t choiceSeed, bool seesSpawn, int moveCap) {
    std::mt19937 choices(choiceSeed ^ 0x85ebca6bu);
    lab.newGame(start.engineSeed());
    Level& level = *lab.level;
    const bool spawns = level.spawn;
    bool lostAtLimit = false;
    int moves = 0;
    while (moves < moveCap) {
        if (lab.over()) {
            if (!lostByLimit(lab)) {
                break;
            }
            lostAtLimit = true;
            lab.board->addMoves(1000000);
        }
        const Position here = lab.save();
        std::vector<char> best;
        double bestProgress = -1.0;
        long long bestScore = 0;
        int bestFree = 0;
        for (char d : movingDirections(lab)) {
            if (!seesSpawn) {
                // Spawning is off for the trial alone; it is set back before the real move, which
                // must bring its new piece.
                level.setSpawn(false);
            }
            lab.move(d);
            level.setSpawn(spawns);
            const double progress = lab.won() ? 1e9 : lab.progress();
            const long long score = source("score");
            const int free = lab.freeCells();
            lab.restore(here);
            // Progress within 1e-9 counts as equal, so rounding noise cannot outrank the score: at
            // equal progress, score 120 beats 100, and at equal scores 7 free cells beat 6.
            const bool better = progress > bestProgress + 1e-9 ||
                                (std::fabs(progress - bestProgress) <= 1e-9 &&
                                 (score > bestScore || (score == bestScore && free > bestFree)));
            const bool tie =
                std::fabs(progress - bestProgress) <= 1e-9 && score == bestScore && free == bestFree;
            if (better) {
                best = {d};
                bestProgress = progress;
                bestScore = score;
                bestFree = free;
            } else if (tie) {
                best.push_back(d);
            }
        }
        if (best.empty()) {
            break;
        }
        lab.move(best[std::uniform_int_distribution<size_t>(0, best.size() - 1)(choices)]);
        ++moves;
    }
    return finish(lab, lostAtLimit);
}

} // namespace level_lab
