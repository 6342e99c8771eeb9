#include "board/Board.h"

#include "actions/ActionManager.h"
#include "actions/FunctionAction.h"
#include "actions/Sequence.h"
#include "actions/WaitAction.h"
#include "board/Cell.h"
#include "board/Level.h"
#include "board/Piece.h"
#include "core/DataSource.h"
#include "core/Log.h"
#include "core/Scheduler.h"
#include "core/Value.h"

#include <algorithm>
#include <random>

namespace {

const float kSpawnDelay = 0.15f;

// The entry of the draw u: the first whose share of [0, 1) holds it, so a u on a boundary goes to the
// later entry and an entry of probability 0 is never drawn. None when rounding leaves u past the
// last share, or when the table cannot be a distribution (its probabilities add up to 0 or less, as
// a table edited after loading may).
const Level::SpawnEntry* drawnEntry(const std::vector<Level::SpawnEntry>& spawns, float u) {
    double total = 0.0;
    for (const Level::SpawnEntry& entry : spawns) {
        total += entry.probability;
    }
    if (!(total > 0.0)) {
        return nullptr;
    }
    double sum = 0.0;
    for (const Level::SpawnEntry& entry : spawns) {
        const double next = sum + entry.probability;
        if (sum <= u && u < next) {
            return &entry;
        }
        sum = next;
    }
    return nullptr;
}

} // namespace

void Board::onTurnEnd() {
    ++movesMade;
    updateMoves();
    if (!inputLocked) {
        checkObjectives();
    }
    // The move-limit loss waits for checkEnd, once the move has settled and after its objective test:
    // crates, yin-yang and targets completed by the last allowed move still win. That move places no
    // new piece.
    if (!gameOver && !outOfMoves() && (!level || level->spawn)) {
        runAction(new tarn::Sequence({new tarn::WaitAction(kSpawnDelay),
                                      new tarn::FunctionAction([this](tarn::Node*) { spawnPiece(); })}));
    }
}

bool Board::spawnPiece() {
    if (level && !level->spawn) {
        return false;
    }
    std::shared_ptr<Piece> piece;
    if (level && !level->spawns().empty()) {
        const float u = std::generate_canonical<float, 24>(random);
        if (const Level::SpawnEntry* entry = drawnEntry(level->spawns(), u)) {
            piece = createPiece(entry->pieceValue);
        }
    }
    if (!piece) {
        piece = std::make_shared<Piece>();
    }
    return placePiece(piece);
}

bool Board::placePiece(const std::shared_ptr<Piece>& piece) {
    std::vector<Cell*> free;
    for (Cell* cell : cells) {
        if (cell && cell->isFree()) {
            free.push_back(cell);
        }
    }
    if (free.empty()) {
        return false;
    }
    std::shuffle(free.begin(), free.end(), random);
    free.front()->setPiece(piece);
    piece->play("grow");
    return true;
}

void Board::cancelPendingActions() {
    tarn::ActionManager::instance()->removeTarget(this);
    settling = false;
    pendingMerges.clear();
    for (const std::shared_ptr<tarn::Node>& child : getChildren()) {
        // A piece that is the board's own child is sliding into a merge.
        if (std::dynamic_pointer_cast<Piece>(child)) {
            tarn::ActionManager::instance()->removeTarget(child.get());
            removeChild(child);
        }
    }
}

void Board::startGame() {
    // What the previous game left running (its last move settling, a spawn on the way, merges not yet
    // complete) would otherwise act on the new game's board.
    cancelPendingActions();
    removeHammerOverlay();
    setupLevel();
    loadBestScore();
    celebratedObjectives.clear();
    pressed = false;
    useCounts.clear();
    playTime = 0.0f;
    addedMoves = 0;
    for (const char* counter : {"score", "broken_crates", "yinyang"}) {
        tarn::getDataSource(counter)->setValue(tarn::Value(0));
    }
    madePieces.clear();
    spawnPiece();
    spawnPiece();
    hammerMode = false;
    inputLocked = false;
    gameOver = false;
    movesMade = 0;
    updateMoves();
}

void Board::onEnterStage() {
    tarn::log("Board::onEnterStage");
    startGame();
    // Each entry would otherwise add the board once more, and the play time would run faster.
    tarn::Scheduler::instance().remove(this);
    tarn::Scheduler::instance().add(this);
}

void Board::checkEnd() {
    // Called from outside (the screen's "continue") while a move settles, it would reopen input
    // before the merges and the spawn are done, and judge a board that is still changing.
    if (settling) {
        return;
    }
    inputLocked = false;
    checkObjectives();
    if (gameOver) {
        return;
    }
    onLoseStuck();
    onLoseNoMoves();
}

void Board::addMoves(int64_t moves) {
    // Moves made past the limit (a level file whose limit was lowered under a stored game) are
    // forgiven first: what the player paid for is what "movesLeft" gains.
    if (level) {
        addedMoves = std::max(addedMoves, movesMade - level->movesLimit());
    }
    addedMoves += moves;
    gameOver = false;
    updateMoves();
}

int64_t Board::currentScore() {
    return tarn::getDataSource("score")->value.asLongLong();
}
