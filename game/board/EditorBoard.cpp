#include "board/EditorBoard.h"

#include "board/Cell.h"
#include "board/Level.h"
#include "board/Piece.h"
#include "core/DataSource.h"
#include "core/Event.h"
#include "core/EventListener.h"
#include "core/EventManager.h"
#include "core/Log.h"
#include "core/Value.h"

#include <climits>
#include <cstdlib>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

namespace {

// The editor writes the side its controls hold into the level; a board of 0 or 1 cells, or one
// too large to play, is never built from it.
Level* withSupportedSide(Level* level) {
    level->setBoardSize(EditorBoard::supportedSide(level->boardSize()));
    return level;
}

// A number as strtol reads it, kept within an int as a 32-bit long would be.
int leadingNumber(const char* text) {
    const long long number = std::strtoll(text, nullptr, 10);
    if (number > INT_MAX) {
        return INT_MAX;
    }
    if (number < INT_MIN) {
        return INT_MIN;
    }
    return static_cast<int>(number);
}

// Replaces the level's list with the board's records (column by column), keeping the order in which
// the level listed their cells, so that a level saved without a change is written as it was read.
// Cells the list did not have follow, column by column; entries of cells that are gone, lie outside
// the board or repeat a cell are dropped.
template <typename Record> void inLevelOrder(std::vector<Record>& listed, std::vector<Record> onBoard) {
    std::vector<Record> ordered;
    ordered.reserve(onBoard.size());
    std::vector<bool> taken(onBoard.size(), false);
    for (const Record& entry : listed) {
        for (std::size_t index = 0; index < onBoard.size(); ++index) {
            if (!taken[index] && onBoard[index].x == entry.x && onBoard[index].y == entry.y) {
                taken[index] = true;
                ordered.push_back(onBoard[index]);
                break;
            }
        }
    }
    for (std::size_t index = 0; index < onBoard.size(); ++index) {
        if (!taken[index]) {
            ordered.push_back(onBoard[index]);
        }
    }
    listed = std::move(ordered);
}

} // namespace

EditorBoard::EditorBoard(Level* level) : BaseBoard(withSupportedSide(level)) {}

EditorBoard::EditorBoard(unsigned size) : BaseBoard(supportedSide(size)) {}

unsigned EditorBoard::supportedSide(unsigned side) {
    unsigned clamped = side;
    if (clamped < Level::kSmallestBoardSize) {
        clamped = Level::kSmallestBoardSize;
    } else if (clamped > Level::kLargestBoardSize) {
        clamped = Level::kLargestBoardSize;
    }
    if (clamped != side) {
        tarn::log("EditorBoard: side %u is outside %u to %u; the board takes %u", side,
                  Level::kSmallestBoardSize, Level::kLargestBoardSize, clamped);
    }
    return clamped;
}

void EditorBoard::onSetup() {
    BaseBoard::onSetup();
    for (Cell* cell : cells) {
        tarn::EventManager::instance().addListener(
            cell,
            new tarn::EventListener(typeid(tarn::MouseDownEvent),
                                    [this, cell](tarn::Event*) { applyTool(cell); }),
            true);
    }
}

void EditorBoard::applyTool(Cell* cell) {
    const std::string mode = tarn::getDataSource("clickMode")->value.toString();
    const std::shared_ptr<Piece>& piece = cell->piece;
    if (mode == "remove") {
        cell->setBlocked(false);
        cell->setPiece(nullptr);
    } else if (mode == "block") {
        cell->setBlocked(true);
        cell->setPiece(nullptr);
    } else if (mode == "lock") {
        if (!piece) {
            return;
        }
        if (piece->locked) {
            piece->setLocked(false);
        } else {
            piece->setLocked(true);
            piece->setIced(false);
        }
    } else if (mode == "crate") {
        if (piece) {
            piece->setCrated(!piece->crated);
        }
    } else if (mode == "freeze") {
        if (!piece) {
            return;
        }
        if (piece->iced) {
            piece->setIced(false);
        } else {
            piece->setIced(true);
            piece->setLocked(false);
        }
    } else if (mode.compare(0, 7, "target_") == 0) {
        cell->setTarget(leadingNumber(mode.c_str() + 7));
    } else if (const int value = leadingNumber(mode.c_str())) {
        cell->setBlocked(false);
        std::shared_ptr<Piece> created = createPiece(value);
        cell->setPiece(created);
        created->play("grow");
    }
}

void EditorBoard::saveToLevel() {
    if (!level) {
        return;
    }
    std::vector<CellPosition> blocked;
    std::vector<PieceState> pieces;
    std::vector<TargetState> targets;
    for (unsigned x = 0; x < width; ++x) {
        for (unsigned y = 0; y < height; ++y) {
            const Cell* cell = cellAt(x, y);
            CellPosition position;
            position.x = static_cast<int>(x);
            position.y = static_cast<int>(y);
            if (cell->blocked) {
                blocked.push_back(position);
            }
            if (const std::shared_ptr<Piece>& piece = cell->piece) {
                PieceState state;
                static_cast<CellPosition&>(state) = position;
                state.value = piece->value;
                state.locked = piece->locked;
                state.crated = piece->crated;
                state.iced = piece->iced;
                pieces.push_back(state);
            }
            if (cell->hasTarget()) {
                TargetState target;
                static_cast<CellPosition&>(target) = position;
                target.value = cell->targetValue;
                targets.push_back(target);
            }
        }
    }
    inLevelOrder(level->blockedCells(), std::move(blocked));
    inLevelOrder(level->pieces(), std::move(pieces));
    inLevelOrder(level->targets(), std::move(targets));
}
