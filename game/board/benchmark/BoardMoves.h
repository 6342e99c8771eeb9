#pragma once

// The moves the benchmarks play: left, up, right and down in turn, which keeps a board going for a
// long time without any search.

#include "board/Board.h"

#include <cstdint>

namespace tarn_benchmark {

// Makes the move of this turn of the rotation; false when the board refused it (nothing moved). The
// board's own count of moves tells, not its undo history, which stops growing at its bound.
inline bool moveInRotation(Board& board, long turn) {
    const int64_t before = board.getMovesMade();
    switch (turn % 4) {
    case 0:
        board.moveLeft();
        break;
    case 1:
        board.moveUp();
        break;
    case 2:
        board.moveRight();
        break;
    default:
        board.moveDown();
        break;
    }
    return board.getMovesMade() != before;
}

} // namespace tarn_benchmark
