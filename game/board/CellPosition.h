#pragma once

#include "core/StoredValue.h"
#include "core/Value.h"

// The small records that describe a board's cells: in level files, in board snapshots and in saved
// games. Each reads itself from, and writes itself to, the array form the level files use. Reading goes
// through a stored-value reader, which logs an element of the wrong kind and reads it as 0 (a record of
// the wrong kind reads as all zeros); without one, the same happens unlogged.

// A cell of the board: column x, row y (row 0 is the top row).
struct CellPosition {
    int x = 0;
    int y = 0;

    // From [x, y, ...]; elements after the first two are the derived records' own.
    void loadFromValue(const tarn::Value& value, tarn::StoredReader& reader);
    void loadFromValue(const tarn::Value& value);
    // The ARRAY [x, y].
    tarn::Value saveToValue() const;
};

// A piece standing on a cell: its value (see Piece for the encoding) and its three overlays.
struct PieceState : CellPosition {
    int value = 0;
    bool locked = false;
    bool crated = false;
    bool iced = false;

    // From [x, y, value] or [x, y, value, {"locked", "crated", "frozen"}]; a missing flag is false.
    void loadFromValue(const tarn::Value& value, tarn::StoredReader& reader);
    void loadFromValue(const tarn::Value& value);
    // [x, y, value], with the flags DICT (all three keys) only when a flag is set.
    tarn::Value saveToValue() const;
};

// A cell that asks for a piece value.
struct TargetState : CellPosition {
    int value = 2;

    // From [x, y, value].
    void loadFromValue(const tarn::Value& value, tarn::StoredReader& reader);
    void loadFromValue(const tarn::Value& value);
    // The ARRAY [x, y, value].
    tarn::Value saveToValue() const;
};
