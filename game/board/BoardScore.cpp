#include "board/Board.h"

#include "board/Level.h"
#include "core/DataSource.h"
#include "core/Value.h"
#include "services/Achievements.h"

namespace {

int64_t counter(const char* name) {
    return tarn::getDataSource(name)->value.asLongLong();
}

void setCounter(const char* name, int64_t value) {
    tarn::getDataSource(name)->setValue(tarn::Value(static_cast<long long>(value)));
}

} // namespace

void Board::addScore(int64_t amount) {
    // Every addition, bonuses included, counts as a piece of that value made.
    countMadePiece(static_cast<int>(amount));
    setScore(currentScore() + amount);
}

void Board::setScore(int64_t score) {
    setCounter("score", score);
    if (!level && score > counter("bestScore")) {
        setCounter("bestScore", score);
    }
}

void Board::countMadePiece(int value) {
    madePieces[value] += 1;
}

void Board::onCrateBroken() {
    setBrokenCrates(counter("broken_crates") + 1);
    tarn::Achievements::instance()->getAchievement("50crates")->addCount(1);
}

void Board::setBrokenCrates(int64_t count) {
    setCounter("broken_crates", count);
}

void Board::onYinYangMerged() {
    setYinyang(counter("yinyang") + 1);
}

void Board::setYinyang(int64_t count) {
    setCounter("yinyang", count);
}

void Board::checkObjectives() {
    // Targets, objectives and the win come with the level objectives.
}

void Board::onLoseNoMoves() {
    if (!level || gameOver) {
        return;
    }
    const int64_t left = level->movesLimit() - movesMade + addedMoves;
    if (left > 0) {
        setCounter("movesLeft", left);
        return;
    }
    gameOver = true;
    setCounter("movesLeft", 0);
}

void Board::onLoseStuck() {
    if (isStuck()) {
        gameOver = true;
    }
}
