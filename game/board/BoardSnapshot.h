#pragma once

#include "board/CellPosition.h"
#include "core/Value.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// Everything of a board that a move changes, with every count an objective reads: the undo history
// holds one per move, and a saved game holds the board's own and its history's as dictionaries.
//
// A snapshot never changes once made: it is built whole from its Contents (by Board::makeSnapshot,
// by loadFromValue) and only read afterwards. That is what lets it build its dictionary once and keep
// it, shared by its copies: the running game is stored after every move with its whole history, and
// a snapshot changed after its dictionary was made would be stored stale. Dropping the dictionary at
// every change would be sound too, but would let a snapshot of the undo history be changed in place,
// which nothing has reason to do. Assigning a snapshot replaces its contents and its dictionary
// together.
class BoardSnapshot {
public:
    // What a snapshot records, filled in field by field and then made into a snapshot.
    struct Contents {
        // One per cell that holds a piece, in cell order (x + y × width).
        std::vector<PieceState> pieces;
        // One per cell that carries a target, in cell order.
        std::vector<TargetState> targets;
        std::map<int, int> madePieces;
        int64_t score = 0;
        // The crates broken and the yin-yang pairs joined. A snapshot read from a game saved before
        // they were recorded has none: restoring it leaves the counts as they are.
        std::optional<int64_t> brokenCrates;
        std::optional<int64_t> yinyang;
    };

    // No pieces, targets or made pieces, a score of 0 and no counts.
    BoardSnapshot() = default;
    explicit BoardSnapshot(Contents recorded) : contents(std::move(recorded)) {}

    const std::vector<PieceState>& getPieces() const { return contents.pieces; }
    const std::vector<TargetState>& getTargets() const { return contents.targets; }
    const std::map<int, int>& getMadePieces() const { return contents.madePieces; }
    int64_t getScore() const { return contents.score; }
    const std::optional<int64_t>& getBrokenCrates() const { return contents.brokenCrates; }
    const std::optional<int64_t>& getYinyang() const { return contents.yinyang; }

    // {"ps": pieces as text (value 0 left out), "ds": made pieces as text, "ts": targets, "score",
    // "broken_crates", "yinyang"}; loadFromValue reads the lists older profiles hold too.
    tarn::Value saveToValue() const;
    // The same dictionary, built at the first call and kept (copies of the snapshot share it), so
    // that each snapshot of the history is converted once instead of at every move.
    const tarn::Value& dictionary() const;
    // From that form; absent lists read as empty, an absent score as 0 and absent counts as none.
    // Expects a dictionary that Board::checkSavedGame has accepted as part of a saved game.
    static BoardSnapshot loadFromValue(const tarn::Value& value);

private:
    Contents contents;
    mutable std::shared_ptr<const tarn::Value> savedForm;
};
