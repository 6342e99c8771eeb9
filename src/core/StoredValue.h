#pragma once

#include "core/Value.h"

#include <cfloat>
#include <climits>
#include <optional>
#include <string>

namespace tarn {

// The one way to read a value that comes from a file or a player's profile, which may be damaged or
// written by hand. A reader names the kind it needs; a value of another kind, or a number it cannot
// use, gives the reader's default and one log line naming where the value came from ("Level
// data/levels/003.plist: \"movesLimit\" is STRING 'ten', not a number; 0 is used"). Nothing here
// throws, so a damaged file never stops the game.
//
// Numbers are INTEGER, finite REAL (truncated toward zero) or text that is one whole number and
// nothing else ("40", not "40 coins"). Flags are BOOL,
// numbers (not 0) or text as Value::asBool reads it. Texts are STRING or INTEGER (an id may be written
// either way). Containers are only ever containers.
class StoredReader {
public:
    // origin names the file or profile in the log lines, e.g. "Config data/config.plist". A reader
    // made unlogged answers the same without the lines (for a value read again and again).
    explicit StoredReader(std::string origin, bool logged = true);

    // Also logs a number read from text ("\"boardSize\" is STRING '5', read as 5"), for the game's
    // own files, which it always writes with numbers: text there was put in by hand. It is read all
    // the same and is no damage.
    void noteNumbersInText() { textNoted = true; }

    long long integer(const Value& value, const std::string& key, long long fallback = 0,
                      long long lowest = LLONG_MIN, long long highest = LLONG_MAX);
    double real(const Value& value, const std::string& key, double fallback = 0.0, double lowest = -DBL_MAX,
                double highest = DBL_MAX);
    bool flag(const Value& value, const std::string& key, bool fallback = false);
    std::string text(const Value& value, const std::string& key, const std::string& fallback = std::string());
    // The value when it is an ARRAY or a DICT (as asked); otherwise the shared NIL, which answers
    // every lookup with nothing. NIL itself is not reported: a missing entry is no damage.
    const Value& array(const Value& value, const std::string& key);
    const Value& dict(const Value& value, const std::string& key);

    // Counts and logs damage the caller found itself (a record too short, a size out of range).
    void report(const std::string& problem);

    // Whether any read so far gave its default for a value that was there, or damage was reported.
    bool foundDamage() const { return damaged; }
    const std::string& origin() const { return name; }

private:
    void refuse(const Value& value, const std::string& key, const char* wanted, const std::string& fallback);
    // Whether a number read from text is to be told (text noted, a log kept, the value text): the
    // number is written out only then.
    bool notesText(const Value& value) const;
    void noteText(const Value& value, const std::string& key, const std::string& number);
    const Value& container(const Value& value, const std::string& key, Value::Kind kind, const char* wanted);

    std::string name;
    bool logged = true;
    bool damaged = false;
    bool textNoted = false;
};

// The plain checks behind the reader, without a log line: the content when the value is of a kind the
// reader can use and within the range, nothing otherwise.
std::optional<long long> storedInteger(const Value& value, long long lowest = LLONG_MIN,
                                       long long highest = LLONG_MAX);
std::optional<double> storedReal(const Value& value);

// A DICT's entry under the key; the shared NIL when the value is no DICT or has no such entry.
const Value& entryOf(const Value& dict, const std::string& key);
// An ARRAY's element; the shared NIL when the value is no ARRAY or the index is past its end.
const Value& elementOf(const Value& array, size_t index);
// The element count of an ARRAY; 0 for any other value.
size_t lengthOf(const Value& array);

} // namespace tarn
