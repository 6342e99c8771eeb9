/*
 * Builds a square grid of cell nodes and fills it with a level's blocked cells, targets and
 * pieces. Construction fixes the side and gives the index only null entries; onSetup creates the
 * cells and enters them there; onEnterStage then has setupLevel fill them through cellAt. Until
 * onSetup has run, every lookup gives null, so filling the grid places nothing.
 */
#include "board/BaseBoard.h"

#include "board/Cell.h"
#include "board/Level.h"
#include "board/Piece.h"
#include "board/Theme.h"
#include "core/Log.h"
#include "scene/Image.h"

namespace {

const unsigned kDefaultSide = 4;

// A side of 0 would divide the node by zero and a huge one would try to build billions of cells.
unsigned checkedSide(unsigned side) {
    if (side >= Level::kSmallestBoardSize && side <= Level::kLargestBoardSize) {
        return side;
    }
    tarn::log("Board: side %u is outside %u to %u; the board takes %u", side, Level::kSmallestBoardSize,
              Level::kLargestBoardSize, kDefaultSide);
    return kDefaultSide;
}

} // namespace

// Members are initialised in the order of their declaration, so width must stay declared before
// height, which copies the checked value. A side of 4 gives 16 null entries.
BaseBoard::BaseBoard(unsigned size) : width(checkedSide(size)), height(width) {
    cells.assign(width * height, nullptr);
    setSize(glm::vec2(1000.0f, 1000.0f));
    setStateStop(true);
}

// The level must not be null: its side is read before the body runs.
BaseBoard::BaseBoard(Level* level) : BaseBoard(level->boardSize()) {
    this->level = level;
}

void BaseBoard::onSetup() {
    // Taken once, so a later change of the board's size does not pass through here to the cells.
    // On 1000 units with side 4 a cell is 250 wide, and column 1 is centred at 250 + 125 = 375.
    const glm::vec2 cellSize(getSize().x / static_cast<float>(width),
                             getSize().y / static_cast<float>(height));
    for (unsigned x = 0; x < width; ++x) {
        for (unsigned y = 0; y < height; ++y) {
            auto cell = std::make_shared<Cell>();
            cell->x = x;
            cell->y = y;
            cell->setSize(cellSize);
            cell->setCenter(true);
            cell->setPosition(glm::vec2(static_cast<float>(x) * cellSize.x + cellSize.x / 2.0f,
                                        static_cast<float>(y) * cellSize.y + cellSize.y / 2.0f));
            // The empty cell's picture is the cell's first child, so that what the cell holds is
            // drawn over it.
            auto empty = std::make_shared<tarn::Image>(themeCellImagePath(currentThemeName()));
            empty->setName("empty");
            empty->setFillParent(true);
            cell->addChild(empty);
            // A plain pointer: the cell lives on through the shared pointer handed to addChild.
            cells[x + y * width] = cell.get();
            addChild(cell);
        }
    }
}

void BaseBoard::onEnterStage() {
    setupLevel();
}

void BaseBoard::setupLevel() {
    for (Cell* cell : cells) {
        if (cell) {
            cell->setPiece(nullptr);
            cell->setTarget(-1);
        }
    }
    // Without a level the grid stays empty of pieces and targets.
    if (!level) {
        return;
    }
    for (const CellPosition& position : level->blockedCells()) {
        if (Cell* cell = cellAt(static_cast<unsigned>(position.x), static_cast<unsigned>(position.y))) {
            cell->setBlocked(true);
        }
    }
    for (const TargetState& target : level->targets()) {
        if (Cell* cell = cellAt(static_cast<unsigned>(target.x), static_cast<unsigned>(target.y))) {
            cell->setTarget(target.value);
        }
    }
    for (const PieceState& state : level->pieces()) {
        Cell* cell = cellAt(static_cast<unsigned>(state.x), static_cast<unsigned>(state.y));
        if (!cell) {
            continue;
        }
        std::shared_ptr<Piece> piece = createPiece(state.value);
        cell->setPiece(piece);
        piece->play("grow");
        piece->setLocked(state.locked);
        piece->setIced(state.iced);
        piece->setCrated(state.crated);
    }
}

std::shared_ptr<Piece> BaseBoard::createPiece(int value) {
    switch (value) {
    case Piece::kBad:
        return std::make_shared<BadPiece>();
    case Piece::kLock:
        return std::make_shared<LockPiece>();
    case Piece::kKey:
        return std::make_shared<KeyPiece>();
    case Piece::kYin:
        return std::make_shared<YinPiece>();
    case Piece::kYang:
        return std::make_shared<YangPiece>();
    // Any value without a class of its own becomes a plain piece; no range is checked here.
    default:
        return std::make_shared<Piece>(value);
    }
}

// Unlike setupLevel, applies the record before any cell holds the piece and does not play "grow";
// placing it is left to the caller.
std::shared_ptr<Piece> BaseBoard::restorePiece(const PieceState& state) {
    std::shared_ptr<Piece> piece = createPiece(state.value);
    piece->applyState(state);
    return piece;
}

Cell* BaseBoard::cellAt(unsigned x, unsigned y) const {
    // Both coordinates need their own test: on a side of 4, x = 4, y = 0 would give index 4, which
    // is the cell at column 0, row 1.
    if (x >= width || y >= height) {
        return nullptr;
    }
    return cells[x + y * width];
}
