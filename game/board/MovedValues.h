#pragma once

#include "core/Value.h"

#include <string>
#include <utility>

// tarn::Value's push and set store a deep copy of what they are given. The dictionaries of a saved
// game are built at every move, a whole tree at a time, so each part is moved into its place
// instead: NIL is stored (which copies nothing) and the part is moved over it.

inline void pushMoved(tarn::Value& array, tarn::Value&& element) {
    array.push(tarn::Value());
    if (array.size() > 0) {
        array.at(array.size() - 1) = std::move(element);
    }
}

inline void setMoved(tarn::Value& dict, const std::string& key, tarn::Value&& element) {
    dict.set(tarn::Value(), key) = std::move(element);
}
