#pragma once

#include "board/BoardSnapshot.h"
#include "core/Value.h"

#include <utility>

// A snapshot dictionary as builds before the pieces were written as text stored it: the pieces a list
// of [x, y, value] arrays (flags as a fourth element). Profiles of those builds must still resume.
inline tarn::Value olderSnapshotForm(const tarn::Value& snapshot) {
    tarn::Value older = snapshot;
    tarn::Value pieces(tarn::Value::ARRAY);
    for (const PieceState& piece : BoardSnapshot::loadFromValue(snapshot).pieces) {
        pieces.push(piece.saveToValue());
    }
    older.set(std::move(pieces), "ps");
    return older;
}
