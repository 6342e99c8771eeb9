#pragma once

#include "board/CellPosition.h"
#include "core/Value.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Everything of a board that a move changes, with every count an objective reads: the undo history
// holds one per move, and a saved game holds the board's own and its history's as dictionaries.
struct BoardSnapshot {
    // One per cell that holds a piece, in cell order (x + y × width).
    std::vector<PieceState> pieces;
    // One per cell that carries a target, in cell order.
    std::vector<TargetState> targets;
    std::map<int, int> madePieces;
    int64_t score = 0;
    // The crates broken and the yin-yang pairs joined. A snapshot read from a game saved before they
    // were recorded has none: restoring it leaves the counts as they are.
    std::optional<int64_t> brokenCrates;
    std::optional<int64_t> yinyang;

    // {"ps": pieces as text (value 0 left out), "ds": made pieces as text, "ts": targets, "score",
    // "broken_crates", "yinyang"}; loadFromValue reads the lists older profiles hold too.
    tarn::Value saveToValue() const;
    // The same dictionary, built at the first call and kept (copies of the snapshot share it): the
    // history's snapshots never change once taken, and the running game is stored after every move,
    // so each is converted once instead of at every move. Only for a snapshot that no longer changes.
    const tarn::Value& dictionary() const;
    // From that form; absent lists read as empty, an absent score as 0 and absent counts as none.
    // Expects a dictionary that Board::checkSavedGame has accepted as part of a saved game.
    static BoardSnapshot loadFromValue(const tarn::Value& value);

private:
    mutable std::shared_ptr<const tarn::Value> savedForm;
};
