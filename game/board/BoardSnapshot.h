#pragma once

#include "board/CellPosition.h"

#include <cstdint>
#include <map>
#include <vector>

// Everything of a board that a move changes: the undo history holds one per move.
struct BoardSnapshot {
    // One per cell that holds a piece, in cell order (x + y × width).
    std::vector<PieceState> pieces;
    // One per cell that carries a target, in cell order.
    std::vector<TargetState> targets;
    std::map<int, int> madePieces;
    int64_t score = 0;
};
