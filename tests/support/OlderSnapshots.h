#pragma once

#include "board/BoardSnapshot.h"
#include "core/Value.h"

#include <string>
#include <utility>

// A snapshot dictionary as builds before the pieces were written as text stored it: the pieces a list
// of [x, y, value] arrays (flags as a fourth element), the made pieces a dictionary keyed by value.
// Profiles of those builds must still resume.
inline tarn::Value olderSnapshotForm(const tarn::Value& snapshot) {
    const BoardSnapshot read = BoardSnapshot::loadFromValue(snapshot);
    tarn::Value older = snapshot;
    tarn::Value pieces(tarn::Value::ARRAY);
    for (const PieceState& piece : read.getPieces()) {
        pieces.push(piece.saveToValue());
    }
    older.set(std::move(pieces), "ps");
    tarn::Value made(tarn::Value::DICT);
    for (const auto& [value, count] : read.getMadePieces()) {
        made.set(tarn::Value(count), std::to_string(value));
    }
    older.set(std::move(made), "ds");
    return older;
}
