#pragma once

#include "scene/Node.h"

#include <memory>

class Piece;

// One square of the board: it may hold a piece (also its child node), be blocked, or carry a target
// value that asks for a piece of that value. Its children are its piece, the sprite "block" while it
// is blocked and the sprite "target" while it carries a target.
class Cell : public tarn::Node {
public:
    Cell() = default;

    // No piece and not blocked: a piece may slide or spawn here.
    bool isFree() const;
    int target() const { return targetValue; }
    bool hasTarget() const { return targetValue > 0; }

    // Puts the piece here (sized to the cell and centred, taken from any previous parent), or empties
    // the cell for an empty pointer.
    void setPiece(const std::shared_ptr<Piece>& newPiece);
    // One hammer blow: the crate, else the lock, else the ice comes off; a bare piece is removed.
    void hit();
    void setBlocked(bool flag);
    // A value of 1 or more shows that value's marker; anything below removes the marker.
    void setTarget(int value);

    unsigned x = 0;
    unsigned y = 0;
    std::shared_ptr<Piece> piece;
    bool blocked = false;
    // -1 for none.
    int targetValue = -1;
};
