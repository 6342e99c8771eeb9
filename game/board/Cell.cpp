/*
 * Keeps a cell's fields and its child nodes in step: each setter changes the field together with
 * the node that shows it. Pieces are tracked by pointer, while the block and target sprites are
 * found again by name, so those names must match between adding and removing.
 */
#include "board/Cell.h"

#include "board/Board.h"
#include "board/Piece.h"
#include "board/Theme.h"

bool Cell::isFree() const {
    return !piece && !blocked;
}

void Cell::setPiece(const std::shared_ptr<Piece>& newPiece) {
    if (piece) {
        removeChild(piece);
    }
    piece = newPiece;
    if (!piece) {
        return;
    }
    piece->setSize(glm::vec2(getSize()));
    piece->setCenter(true);
    piece->setPosition(glm::vec2(getAnchor()));
    piece->setVisible(true);
    addChild(piece);
}

void Cell::hit() {
    if (!piece) {
        return;
    }
    // One layer goes per blow, so a crated and iced piece takes three: crate, ice, then the piece
    // itself.
    if (piece->crated) {
        piece->setCrated(false);
        // On a parent that is not a Board the crate still comes off, but nothing is counted.
        if (Board* board = dynamic_cast<Board*>(getParent().get())) {
            board->onCrateBroken();
        }
    } else if (piece->locked) {
        piece->setLocked(false);
    } else if (piece->iced) {
        piece->setIced(false);
    } else {
        setPiece(nullptr);
    }
}

void Cell::setBlocked(bool flag) {
    // Without this return, blocking twice would add a second "block" sprite, and unblocking would
    // remove just one.
    if (blocked == flag) {
        return;
    }
    blocked = flag;
    if (flag) {
        auto block = std::make_shared<tarn::Sprite>(themeBlockSpritePath(currentThemeName()));
        block->setFillParent(true);
        block->setName("block");
        addChild(block);
    } else if (std::shared_ptr<tarn::Node> block = findChild("block", false)) {
        removeChild(block);
    }
}

void Cell::setTarget(int value) {
    if (targetValue == value) {
        return;
    }
    targetValue = value;
    // The marker shows one value: a new value replaces the old marker rather than piling on it.
    if (std::shared_ptr<tarn::Node> marker = findChild("target", false)) {
        removeChild(marker);
    }
    if (value < 1) {
        return;
    }
    auto marker = std::make_shared<tarn::Sprite>(themeTargetSpritePath(currentThemeName(), value));
    marker->setName("target");
    marker->setSize(glm::vec2(getSize()));
    marker->setCenter(true);
    marker->setPosition(glm::vec2(getAnchor()));
    addChild(marker);
}
