#pragma once

#include "board/CellPosition.h"
#include "scene/Node.h"

#include <memory>
#include <vector>

class Cell;
class Level;
class Piece;

// A square grid of cells filled from a level: the base of the playing board and of the editor's
// board. Row 0 is the top row. The cells are children of the board node; `cells` only indexes them.
class BaseBoard : public tarn::Node {
public:
    // A size × size board without a level. A side outside 2 to 16 is refused with a log line and the
    // board takes the default side of 4.
    explicit BaseBoard(unsigned size);
    // A board of the level's side (which reads the level file), checked the same way.
    explicit BaseBoard(Level* level);

    // Creates the cells, laid out over the node's size at this moment.
    void onSetup() override;
    // Fills the grid from the level.
    void onEnterStage() override;

    // Empties every cell and target, then puts in the level's blocked cells, targets and pieces
    // (entries outside the grid are skipped). Blocked flags are never cleared.
    void setupLevel();
    // A new piece of the kind the value selects (see Piece).
    std::shared_ptr<Piece> createPiece(int value);
    // The same, with the record's overlays.
    std::shared_ptr<Piece> restorePiece(const PieceState& state);
    // The cell in column x, row y; null outside the grid (a coordinate of -1 wraps to outside).
    Cell* cellAt(unsigned x, unsigned y) const;

    // Entry x + y × width.
    std::vector<Cell*> cells;
    unsigned width = 0;
    unsigned height = 0;
    // Not owned; null for an endless board.
    Level* level = nullptr;
};
