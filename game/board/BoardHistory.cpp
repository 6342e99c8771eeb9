#include "board/Board.h"

#include "board/Cell.h"
#include "board/Piece.h"
#include "board/SceneEffects.h"
#include "core/DataSource.h"
#include "services/Achievements.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace {

// The piece a merge that is still sliding will leave on its cell, as a record; false when the pair
// vanishes (two pieces above 2048, a lock and its key, yin and yang). The score and the made pieces
// already count the merge, so a snapshot taken meanwhile must show its result to match them.
bool mergedState(PieceState& state) {
    if (state.value > 2048 || state.value == Piece::kLock || state.value == Piece::kKey ||
        state.value == Piece::kYin || state.value == Piece::kYang) {
        return false;
    }
    state.value *= 2;
    state.locked = false;
    return true;
}

} // namespace

BoardSnapshot Board::makeSnapshot() {
    BoardSnapshot::Contents snapshot;
    // One allocation for each list rather than one per doubling: a snapshot is taken at every move.
    std::size_t pieces = 0;
    std::size_t targets = 0;
    for (const Cell* cell : cells) {
        pieces += cell->piece ? 1 : 0;
        targets += cell->targetValue > 0 ? 1 : 0;
    }
    snapshot.pieces.reserve(pieces);
    snapshot.targets.reserve(targets);
    for (Cell* cell : cells) {
        if (cell->piece) {
            PieceState state = cell->piece->getState();
            const bool merging =
                std::any_of(pendingMerges.begin(), pendingMerges.end(), [cell](const PendingMerge& merge) {
                    return merge.cell == cell && merge.captured == cell->piece;
                });
            if (!merging || mergedState(state)) {
                snapshot.pieces.push_back(state);
            }
        }
        if (cell->targetValue > 0) {
            TargetState target;
            target.x = static_cast<int>(cell->x);
            target.y = static_cast<int>(cell->y);
            target.value = cell->targetValue;
            snapshot.targets.push_back(target);
        }
    }
    snapshot.madePieces = madePieces;
    snapshot.score = currentScore();
    snapshot.brokenCrates = tarn::getDataSource("broken_crates")->value.asLongLong();
    // A yin and a yang still sliding together are recorded as gone, so their join is counted with them.
    const int64_t joining =
        std::count_if(pendingMerges.begin(), pendingMerges.end(), [](const PendingMerge& merge) {
            return merge.captured && merge.cell->piece == merge.captured &&
                   (merge.captured->value == Piece::kYin || merge.captured->value == Piece::kYang);
        });
    snapshot.yinyang = tarn::getDataSource("yinyang")->value.asLongLong() + joining;
    return BoardSnapshot(std::move(snapshot));
}

void Board::takeSnapshot() {
    history.push_back(makeSnapshot());
}

void Board::limitHistory() {
    while (history.size() > kHistoryLimit) {
        history.pop_front();
    }
}

void Board::restoreSnapshot(const BoardSnapshot& snapshot) {
    for (Cell* cell : cells) {
        cell->setPiece(nullptr);
        cell->setTarget(-1);
    }
    for (const TargetState& target : snapshot.getTargets()) {
        if (Cell* cell = cellAt(static_cast<unsigned>(target.x), static_cast<unsigned>(target.y))) {
            cell->setTarget(target.value);
        }
    }
    for (const PieceState& state : snapshot.getPieces()) {
        if (Cell* cell = cellAt(static_cast<unsigned>(state.x), static_cast<unsigned>(state.y))) {
            std::shared_ptr<Piece> piece = restorePiece(state);
            cell->setPiece(piece);
            piece->play("grow");
        }
    }
    madePieces = snapshot.getMadePieces();
    setScore(snapshot.getScore());
    // The counts go back with the board: a crate or a pair restored is one still to be counted.
    if (const std::optional<int64_t>& crates = snapshot.getBrokenCrates()) {
        tarn::getDataSource("broken_crates")->setValue(tarn::Value(static_cast<long long>(*crates)));
    }
    if (const std::optional<int64_t>& pairs = snapshot.getYinyang()) {
        tarn::getDataSource("yinyang")->setValue(tarn::Value(static_cast<long long>(*pairs)));
    }
    if (level) {
        updateObjectives();
    }
}

void Board::restorePosition(const BoardSnapshot& snapshot, int64_t made, int64_t added) {
    movesMade = made;
    addedMoves = added;
    gameOver = false;
    inputLocked = false;
    restoreSnapshot(snapshot);
    updateMoves();
}

bool Board::undo() {
    // While a move settles its merges, spawn and end are still to come and would act on the
    // restored board.
    if (!canUndo()) {
        return false;
    }
    const BoardSnapshot snapshot = std::move(history.back());
    history.pop_back();
    restoreSnapshot(snapshot);
    gameOver = false;
    playSceneEffect("data/effects/undo.xml", glm::vec2(getWorldCenter()));
    tarn::Achievements::instance()->getAchievement("secondthoughts")->addCount(1);
    settled();
    return true;
}
