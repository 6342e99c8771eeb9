#include "board/Board.h"

#include "board/Cell.h"
#include "board/Piece.h"

BoardSnapshot Board::makeSnapshot() {
    BoardSnapshot snapshot;
    for (Cell* cell : cells) {
        if (cell->piece) {
            snapshot.pieces.push_back(cell->piece->getState());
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
    return snapshot;
}

void Board::takeSnapshot() {
    history.push_back(makeSnapshot());
}
