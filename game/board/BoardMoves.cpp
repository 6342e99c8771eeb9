#include "board/Board.h"

#include "actions/FunctionAction.h"
#include "actions/MoveToAction.h"
#include "actions/Sequence.h"
#include "actions/WaitAction.h"
#include "board/Cell.h"
#include "board/Piece.h"
#include "board/SceneEffects.h"
#include "core/Config.h"
#include "services/Achievements.h"

#include <glm/gtc/matrix_inverse.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec4.hpp>

#include <algorithm>
#include <cstdio>

namespace {

const float kSlideTime = 0.1f;
const float kSettleTime = 0.2f;

int64_t bonus(const char* key) {
    return tarn::Config::instance().integer(key);
}

void completeAchievement(const std::string& id) {
    tarn::Achievements::instance()->getAchievement(id)->setCompletion(100.0f);
}

glm::vec2 worldCenterOf(tarn::Node& node) {
    return glm::vec2(node.getWorldCenter());
}

} // namespace

Board::Direction Board::direction(int stepX, int stepY) const {
    const int last = static_cast<int>(width) - 1;
    Direction lines{};
    lines.startX = stepX > 0 ? last : 0;
    lines.startY = stepY > 0 ? last : 0;
    // The front is the side the pieces move towards; a line is walked from there backwards.
    lines.cellStepX = -stepX;
    lines.cellStepY = -stepY;
    // Rows for a horizontal move, columns for a vertical one.
    lines.lineStepX = stepX == 0 ? 1 : 0;
    lines.lineStepY = stepY == 0 ? 1 : 0;
    return lines;
}

void Board::collectLine(const Direction& lines, unsigned i, std::vector<Cell*>& lineCells,
                        std::vector<std::shared_ptr<Piece>>& linePieces) const {
    lineCells.clear();
    linePieces.clear();
    const int line = static_cast<int>(i);
    for (int j = 0; j < static_cast<int>(width); ++j) {
        const int x = lines.startX + line * lines.lineStepX + j * lines.cellStepX;
        const int y = lines.startY + line * lines.lineStepY + j * lines.cellStepY;
        Cell* cell = cellAt(static_cast<unsigned>(x), static_cast<unsigned>(y));
        if (!cell || cell->blocked) {
            continue;
        }
        lineCells.push_back(cell);
        if (cell->piece) {
            linePieces.push_back(cell->piece);
        }
    }
}

void Board::moveLeft() {
    move(direction(-1, 0), "data/effects/move_left.xml");
}

void Board::moveRight() {
    move(direction(1, 0), "data/effects/move_right.xml");
}

void Board::moveUp() {
    move(direction(0, -1), "data/effects/move_up.xml");
}

void Board::moveDown() {
    move(direction(0, 1), "data/effects/move_down.xml");
}

void Board::move(const Direction& lines, const std::string& effect) {
    // Hammer mode locks input, but the end of a move that was settling, or the screen's "continue",
    // reopens it while the hammer's buttons still cover the board.
    if (inputLocked || hammerMode) {
        return;
    }
    // Refused, but never in silence: the player is shown the way on (the offer of more moves).
    if (gameOver || outOfMoves()) {
        showLossAgain();
        return;
    }
    takeSnapshot();
    bool moved = false;
    std::vector<Cell*> lineCells;
    std::vector<std::shared_ptr<Piece>> linePieces;
    lineCells.reserve(width);
    linePieces.reserve(width);
    for (unsigned i = 0; i < height; ++i) {
        collectLine(lines, i, lineCells, linePieces);
        if (processCells(lineCells, linePieces)) {
            moved = true;
        }
    }
    if (moved) {
        // Only now: a move that moves nothing gives its snapshot back, and the oldest must stay then.
        limitHistory();
        playSceneEffectAtCenter(effect);
        lockForMove();
        onTurnEnd();
    } else {
        playSceneEffectAtCenter("data/effects/no_move.xml");
        history.pop_back();
        onLoseStuck();
    }
}

bool Board::processCells(const std::vector<Cell*>& lineCells,
                         const std::vector<std::shared_ptr<Piece>>& linePieces) {
    if (linePieces.empty()) {
        return false;
    }
    size_t cursor = 0;
    std::shared_ptr<Piece> previous;
    bool result = false;
    for (const std::shared_ptr<Piece>& piece : linePieces) {
        Cell* home = dynamic_cast<Cell*>(piece->getParent().get());
        // What an earlier piece's merge set off (a goal met, which clears the filled targets) may have
        // taken this piece off the board: it has no cell to move from.
        if (!home || home->piece != piece) {
            continue;
        }
        // The cursor never passes a piece's own cell, which is in the line, so it stays in range.
        while (cursor < lineCells.size()) {
            Cell* cell = lineCells[cursor];
            if (cell == home) {
                break;
            }
            if (isPathFree(home, cell) && piece->mayMove()) {
                if (cell->isFree()) {
                    slide(piece, home, cell);
                    result = true;
                    break;
                }
                if (previous && cell->piece == previous && piece->canMergeWith(previous)) {
                    startMerge(piece, home, cell);
                    result = true;
                    break;
                }
            }
            ++cursor;
        }
        previous = piece;
    }
    return result;
}

void Board::slide(const std::shared_ptr<Piece>& piece, Cell* home, Cell* into) {
    into->setPiece(piece);
    home->setPiece(nullptr);
    // Where the piece was, in its new cell's space, so that it slides rather than jumps.
    piece->setPosition(glm::vec2(home->getPosition() - into->getPosition() + into->getAnchor()));
    piece->runAction(new tarn::MoveToAction(glm::vec2(into->getAnchor()), kSlideTime));
}

void Board::startMerge(const std::shared_ptr<Piece>& piece, Cell* home, Cell* into) {
    // The moving piece belongs to no cell until it vanishes: as the board's own child it draws above
    // every cell. Its place is kept through the board's inverse world matrix, which holds for a
    // scaled board too.
    const glm::vec3 world = piece->getWorldPosition();
    const glm::vec4 local = glm::inverse(getWorldMatrix()) * glm::vec4(world, 1.0f);
    piece->setPosition(glm::vec2(local));
    addChild(piece);
    home->setPiece(nullptr);
    pendingMerges.push_back(PendingMerge{into, into->piece, piece.get()});
    // The piece it merges into waits in the pending merge: the function holds no more than fits
    // in place.
    piece->runAction(new tarn::Sequence(
        {new tarn::MoveToAction(glm::vec2(into->getPosition()), kSlideTime),
         new tarn::FunctionAction([this, into](tarn::Node* moving) { completeMerge(into, moving); })}));
    if (piece->value >= 1) {
        addScore(2 * static_cast<int64_t>(piece->value));
    }
}

void Board::completeMerge(Cell* cell, tarn::Node* moving) {
    // While the piece slid, the cell may have been struck by the hammer, restored by an undo or
    // refilled by a new game (which forgets the pending merges): the merge then has nothing left to
    // act on, and only the moving piece goes.
    std::shared_ptr<Piece> captured;
    auto pending = std::find_if(pendingMerges.begin(), pendingMerges.end(),
                                [moving](const PendingMerge& merge) { return merge.moving == moving; });
    if (pending != pendingMerges.end()) {
        captured = std::move(pending->captured);
        pendingMerges.erase(pending);
    }
    const std::shared_ptr<Piece> piece = cell->piece;
    if (piece && piece == captured) {
        const int value = piece->value;
        if (value > 2048) {
            completeAchievement("first4096");
            cell->setPiece(nullptr);
            playSceneEffect("data/effects/merge_max.xml", worldCenterOf(*cell));
        } else if (value == Piece::kLock || value == Piece::kKey) {
            cell->setPiece(nullptr);
            playSceneEffect("data/effects/open_lock.xml", worldCenterOf(*cell));
            addScore(bonus("scoreForPieces.lock"));
        } else if (value == Piece::kYin || value == Piece::kYang) {
            cell->setPiece(nullptr);
            playSceneEffect("data/effects/yin_yang.xml", worldCenterOf(*cell));
            onYinYangMerged();
            addScore(bonus("scoreForPieces.yinyang"));
        } else {
            if (piece->locked) {
                piece->setLocked(false);
                addScore(bonus("scoreForPieces.chains"));
            }
            const int merged = 2 * value;
            piece->setValue(merged);
            piece->play("merge");
            playSceneEffect("data/effects/merge.xml", worldCenterOf(*cell));
            if (merged > 127) {
                char id[32];
                std::snprintf(id, sizeof id, "first%ld", static_cast<long>(merged));
                completeAchievement(id);
            }
            const int cx = static_cast<int>(cell->x);
            const int cy = static_cast<int>(cell->y);
            for (int x = cx - 1; x <= cx + 1; ++x) {
                for (int y = cy - 1; y <= cy + 1; ++y) {
                    // The four orthogonal neighbours only: left, up, down, right.
                    if ((x == cx) == (y == cy)) {
                        continue;
                    }
                    Cell* neighbour = cellAt(static_cast<unsigned>(x), static_cast<unsigned>(y));
                    if (!neighbour || !neighbour->piece) {
                        continue;
                    }
                    if (neighbour->piece->crated) {
                        neighbour->piece->setCrated(false);
                        onCrateBroken();
                        addScore(bonus("scoreForPieces.crate"));
                    } else if (neighbour->piece->iced) {
                        neighbour->piece->setIced(false);
                        addScore(bonus("scoreForPieces.ice"));
                    }
                }
            }
            // A merge onto a target is judged with the rest of the move when it has settled: the
            // swipe that made it is one move, counted once, and places one new piece.
        }
    }
    removeChild(moving);
}

void Board::lockForMove() {
    inputLocked = true;
    settling = true;
    runAction(new tarn::Sequence({new tarn::WaitAction(kSettleTime),
                                  new tarn::FunctionAction([this](tarn::Node*) { endSettling(); })}));
}

void Board::endSettling() {
    settling = false;
    checkEnd();
    settled();
}

void Board::settled() {
    if (onSettled) {
        onSettled();
    }
}
