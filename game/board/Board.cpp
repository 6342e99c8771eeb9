#include "board/Board.h"

#include "board/Cell.h"
#include "board/Level.h"
#include "board/SceneEffects.h"
#include "core/DataSource.h"
#include "core/Log.h"
#include "core/Value.h"

#include <algorithm>
#include <limits>

namespace {

// The probabilities of a level's table scaled to a sum of 1. The level's own table changes, so a
// later board on the same level finds it scaled already. A sum of 0 or less cannot be scaled: the
// table is left as it is and the draw falls back to 2s.
void normaliseSpawns(Level& level) {
    std::vector<Level::SpawnEntry>& spawns = level.spawns();
    if (spawns.empty()) {
        return;
    }
    float sum = 0.0f;
    for (const Level::SpawnEntry& entry : spawns) {
        sum += entry.probability;
    }
    if (!(sum > 0.0f)) {
        tarn::log("Board: the spawn probabilities of level %s add up to %g; it spawns 2s", level.id.c_str(),
                  static_cast<double>(sum));
        return;
    }
    for (Level::SpawnEntry& entry : spawns) {
        entry.probability = entry.probability / sum;
    }
}

// The effects of a move, its start and its merges, ready before the first move.
void prepareMoveEffects() {
    prepareSceneEffects({"data/effects/move_left.xml", "data/effects/move_right.xml",
                         "data/effects/move_up.xml", "data/effects/move_down.xml", "data/effects/no_move.xml",
                         "data/effects/merge.xml", "data/effects/merge_max.xml"});
}

} // namespace

Board::Board(unsigned size) : BaseBoard(size) {
    prepareMoveEffects();
}

Board::Board(Level* level) : BaseBoard(level) {
    normaliseSpawns(*level);
    prepareMoveEffects();
    // A level's HUD plays these as its goals count, from the first scoring move on, and the end of
    // the game the last: built now, that move costs no reading of their files.
    prepareSceneEffects({"data/effects/objective_step.xml", "data/effects/objective_step_score.xml",
                         "data/effects/objective_complete.xml", "data/effects/target.xml",
                         "data/effects/win.xml"});
}

void Board::onSetup() {
    tarn::log("Board::onSetup");
    BaseBoard::onSetup();
}

void Board::onUpdate(float dt) {
    if (!gameOver) {
        playTime += dt;
    }
    if (hammerMode) {
        showHammerTargets();
    }
}

float Board::secondsUntilDue() const {
    return std::numeric_limits<float>::infinity();
}

void Board::onIdle(float seconds) {
    if (!gameOver) {
        playTime += seconds;
    }
}

void Board::updateMoves() {
    tarn::getDataSource("moves")->setValue(tarn::Value(static_cast<long long>(movesMade)));
    if (level) {
        tarn::getDataSource("movesLeft")->setValue(tarn::Value(static_cast<long long>(movesLeft())));
    }
}

int64_t Board::movesLeft() const {
    // A level file edited to a limit below the moves of a resumed game shows none left, not a debt.
    return level ? std::max<int64_t>(0, level->movesLimit() - movesMade + addedMoves) : 0;
}

bool Board::outOfMoves() const {
    return level && movesLeft() == 0;
}

bool Board::isEmpty() const {
    return std::none_of(cells.begin(), cells.end(), [](const Cell* cell) { return cell && cell->piece; });
}

bool Board::isPathFree(const Cell* from, const Cell* to) const {
    if (from->y == to->y) {
        const unsigned low = std::min(from->x, to->x);
        const unsigned high = std::max(from->x, to->x);
        for (unsigned x = low + 1; x < high; ++x) {
            if (!cellAt(x, from->y)->isFree()) {
                return false;
            }
        }
        return true;
    }
    if (from->x == to->x) {
        const unsigned low = std::min(from->y, to->y);
        const unsigned high = std::max(from->y, to->y);
        for (unsigned y = low + 1; y < high; ++y) {
            if (!cellAt(from->x, y)->isFree()) {
                return false;
            }
        }
        return true;
    }
    return false;
}

void Board::pause() {
    inputLocked = true;
}

bool Board::canUndo() const {
    return !history.empty() && !settling;
}
