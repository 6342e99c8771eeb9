/*
 * Converts cell records to and from their stored arrays. The derived records let CellPosition
 * handle elements 0 and 1 and add their own from element 2 on, so the order of pushes when saving
 * must match the indexes used when loading. Each load without a reader passes through the same
 * code with a silent one.
 */
#include "board/CellPosition.h"

#include <climits>

namespace {

// Coordinates and values are stored as 64-bit integers in the files and kept in ints.
int intAt(const tarn::Value& array, size_t index, tarn::StoredReader& reader) {
    // Only an array that is present but too short is reported here: [3, 1] read at index 2 logs a
    // line, while a nil value does not.
    if (array.notNil() && index >= tarn::lengthOf(array)) {
        reader.report("a record has no element " + std::to_string(index) + "; 0 is used");
    }
    return static_cast<int>(reader.integer(tarn::elementOf(array, index), "element " + std::to_string(index),
                                           0, INT_MIN, INT_MAX));
}

// The reader of the one-argument forms: the same answers, no log lines.
tarn::StoredReader& quietReader() {
    // One reader per thread, so loads on different threads do not share its state.
    static thread_local tarn::StoredReader reader("record", false);
    return reader;
}

} // namespace

void CellPosition::loadFromValue(const tarn::Value& value, tarn::StoredReader& reader) {
    const tarn::Value& record = reader.array(value, "record");
    x = intAt(record, 0, reader);
    y = intAt(record, 1, reader);
}

void CellPosition::loadFromValue(const tarn::Value& value) {
    loadFromValue(value, quietReader());
}

tarn::Value CellPosition::saveToValue() const {
    tarn::Value array(tarn::Value::ARRAY);
    array.push(tarn::Value(x));
    array.push(tarn::Value(y));
    return array;
}

void PieceState::loadFromValue(const tarn::Value& element, tarn::StoredReader& reader) {
    CellPosition::loadFromValue(element, reader);
    value = intAt(element, 2, reader);
    const tarn::Value& flags = reader.dict(tarn::elementOf(element, 3), "flags");
    locked = reader.flag(tarn::entryOf(flags, "locked"), "locked");
    crated = reader.flag(tarn::entryOf(flags, "crated"), "crated");
    // The field is iced but the stored key is "frozen"; saveToValue must use the same key.
    iced = reader.flag(tarn::entryOf(flags, "frozen"), "frozen");
}

void PieceState::loadFromValue(const tarn::Value& element) {
    loadFromValue(element, quietReader());
}

tarn::Value PieceState::saveToValue() const {
    // The qualified name picks the base version; a plain saveToValue() would call this method
    // again without end.
    tarn::Value array = CellPosition::saveToValue();
    array.push(tarn::Value(value));
    // A bare piece of value 8 at column 1, row 2 is saved as [1, 2, 8]; a crate adds a fourth
    // element with "crated" true and the other two flags false.
    if (locked || crated || iced) {
        tarn::Value flags(tarn::Value::DICT);
        flags.set(tarn::Value(locked), "locked");
        flags.set(tarn::Value(crated), "crated");
        flags.set(tarn::Value(iced), "frozen");
        array.push(std::move(flags));
    }
    return array;
}

void TargetState::loadFromValue(const tarn::Value& element, tarn::StoredReader& reader) {
    CellPosition::loadFromValue(element, reader);
    // A record without a third element gives 0 here, not the field's default of 2.
    value = intAt(element, 2, reader);
}

void TargetState::loadFromValue(const tarn::Value& element) {
    loadFromValue(element, quietReader());
}

tarn::Value TargetState::saveToValue() const {
    tarn::Value array = CellPosition::saveToValue();
    array.push(tarn::Value(value));
    return array;
}
