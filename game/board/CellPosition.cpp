#include "board/CellPosition.h"

namespace {

// Coordinates and values are stored as 64-bit integers in the files and kept in ints.
int intAt(const tarn::Value& array, size_t index) {
    return static_cast<int>(array.at(index).asLongLong());
}

} // namespace

void CellPosition::loadFromValue(const tarn::Value& value) {
    x = intAt(value, 0);
    y = intAt(value, 1);
}

tarn::Value CellPosition::saveToValue() const {
    tarn::Value array(tarn::Value::ARRAY);
    array.push(tarn::Value(x));
    array.push(tarn::Value(y));
    return array;
}

void PieceState::loadFromValue(const tarn::Value& element) {
    CellPosition::loadFromValue(element);
    value = intAt(element, 2);
    const tarn::Value& flags = element.size() > 3 ? element.at(3) : tarn::Value::sharedNil();
    locked = flags.get("locked").asBool();
    crated = flags.get("crated").asBool();
    iced = flags.get("frozen").asBool();
}

tarn::Value PieceState::saveToValue() const {
    tarn::Value array = CellPosition::saveToValue();
    array.push(tarn::Value(value));
    if (locked || crated || iced) {
        tarn::Value flags(tarn::Value::DICT);
        flags.set(tarn::Value(locked), "locked");
        flags.set(tarn::Value(crated), "crated");
        flags.set(tarn::Value(iced), "frozen");
        array.push(flags);
    }
    return array;
}

void TargetState::loadFromValue(const tarn::Value& element) {
    CellPosition::loadFromValue(element);
    value = intAt(element, 2);
}

tarn::Value TargetState::saveToValue() const {
    tarn::Value array = CellPosition::saveToValue();
    array.push(tarn::Value(value));
    return array;
}
