#include "board/Board.h"

#include <cmath>

namespace {

// How far, in design units, the pointer has to travel from the press before a drag counts as a move.
const float kDragThreshold = 50.0f;

} // namespace

// Outside hammer mode the board keeps the pointer to itself: its cells and pieces post nothing and
// hear nothing, so a drag that starts on a piece is the board's drag.

void Board::mouseDown(const glm::vec2& position, tarn::eButtonName button) {
    if (hammerMode) {
        tarn::Node::mouseDown(position, button);
        return;
    }
    // A lost game still takes the drag: the move it makes brings the loss's pop-up back.
    if (inputLocked) {
        return;
    }
    pressed = true;
    pressPosition = position;
}

void Board::mouseUp(const glm::vec2& position, tarn::eButtonName button) {
    if (hammerMode) {
        tarn::Node::mouseUp(position, button);
        return;
    }
    if (inputLocked) {
        return;
    }
    pressed = false;
}

void Board::mouseMove(const glm::vec2& position, tarn::eButtonName button) {
    if (hammerMode) {
        tarn::Node::mouseMove(position, button);
        return;
    }
    if (inputLocked || !pressed) {
        return;
    }
    const float dx = position.x - pressPosition.x;
    const float dy = position.y - pressPosition.y;
    if (std::sqrt(dx * dx + dy * dy) <= kDragThreshold) {
        return;
    }
    if (std::fabs(dx) > std::fabs(dy)) {
        if (dx > 0.0f) {
            moveRight();
        } else {
            moveLeft();
        }
    } else if (dy > 0.0f) {
        // Design coordinates grow downwards: a drag towards the bottom moves away from row 0.
        moveDown();
    } else {
        moveUp();
    }
    pressed = false;
}
