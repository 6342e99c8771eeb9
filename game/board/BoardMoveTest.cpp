#include "board/Board.h"

#include "board/Cell.h"
#include "board/Piece.h"

// The dry run walks the same lines with the same scan as the moves, and stops at the first piece that
// would slide or merge. Up to that piece both scans see the same cursor, previous piece and board, so
// a direction answers true exactly when its move would move something.

bool Board::canMoveCells(const std::vector<Cell*>& lineCells,
                         const std::vector<std::shared_ptr<Piece>>& pieces) const {
    size_t cursor = 0;
    std::shared_ptr<Piece> previous;
    for (const std::shared_ptr<Piece>& piece : pieces) {
        const Cell* home = dynamic_cast<const Cell*>(piece->getParent().get());
        while (cursor < lineCells.size() && lineCells[cursor] != home) {
            Cell* cell = lineCells[cursor];
            if (isPathFree(home, cell) && piece->mayMove()) {
                if (cell->isFree()) {
                    return true;
                }
                if (previous && piece->canMergeWith(previous) && cell->piece == previous) {
                    return true;
                }
            }
            ++cursor;
        }
        previous = piece;
    }
    return false;
}

bool Board::canMove(const Direction& lines) const {
    std::vector<Cell*> lineCells;
    std::vector<std::shared_ptr<Piece>> linePieces;
    for (unsigned i = 0; i < height; ++i) {
        collectLine(lines, i, lineCells, linePieces);
        if (canMoveCells(lineCells, linePieces)) {
            return true;
        }
    }
    return false;
}

bool Board::canMoveLeft() const {
    return canMove(direction(-1, 0));
}

bool Board::canMoveRight() const {
    return canMove(direction(1, 0));
}

bool Board::canMoveUp() const {
    return canMove(direction(0, -1));
}

bool Board::canMoveDown() const {
    return canMove(direction(0, 1));
}

bool Board::isStuck() const {
    if (canMoveLeft() || canMoveRight() || canMoveUp() || canMoveDown()) {
        return false;
    }
    return !isEmpty();
}
