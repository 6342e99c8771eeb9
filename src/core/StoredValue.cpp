/*
 * Turns loosely typed Values into integers, reals, flags, texts and containers, with the caller's
 * default in place of what cannot be used. Number reads go through storedInteger and storedReal,
 * which hold the conversion rules and log nothing; StoredReader adds the default, the log line and
 * the damage mark on top. NIL gives the default without counting as damage. The damage mark is
 * never cleared here, so it speaks for all reads since the reader was made.
 */
#include "core/StoredValue.h"

#include "core/Log.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace tarn {

namespace {

// What a value is, for a log line: its kind and, for a plain value, a short form of its content.
std::string described(const Value& value) {
    if (value.getKind() == Value::ARRAY || value.getKind() == Value::DICT || value.getKind() == Value::NIL) {
        return value.kindName();
    }
    std::string content = value.toString();
    // A text of 45 bytes is told as its first 40 and "..."; one of exactly 40 stays whole.
    if (content.size() > 40) {
        content = content.substr(0, 40) + "...";
    }
    return value.kindName() + " '" + content + "'";
}

// The text without the white space around it, when all of it is one number as strtoll or strtod reads
// it; hand-written files may hold "40" for 40.
template <typename Number, typename Read>
std::optional<Number> wholeNumber(const std::string& text, Read read) {
    const char* start = text.c_str();
    char* end = nullptr;
    // strtoll and strtod set errno on a range error but never reset it, so an ERANGE left by an
    // earlier call would refuse a good number.
    errno = 0;
    const Number number = read(start, &end);
    // end stays at start when no number was found, as for "ten" or an empty text.
    if (end == start || errno == ERANGE) {
        return std::nullopt;
    }
    while (*end == ' ' || *end == '\t' || *end == '\n' || *end == '\r') {
        ++end;
    }
    // The read function skipped leading white space itself, so the distance from start covers the
    // whole text only if nothing else follows the number. "40 coins" stops at the 'c', 3 bytes of
    // 8, and is refused; a NUL byte inside the text ends the reading early in the same way.
    if (static_cast<size_t>(end - start) != text.size()) {
        return std::nullopt;
    }
    return number;
}

} // namespace

std::optional<long long> storedInteger(const Value& value, long long lowest, long long highest) {
    long long number = 0;
    if (value.getKind() == Value::INTEGER) {
        number = value.asLongLong();
    } else if (value.getKind() == Value::STRING) {
        // Base 10 takes "010" as 10 and stops at the 'x' of "0x10". Text "2.5" is refused because
        // strtoll stops at the point, although REAL 2.5 gives 2.
        std::optional<long long> read = wholeNumber<long long>(
            value.toString(), [](const char* text, char** end) { return std::strtoll(text, end, 10); });
        if (!read) {
            return std::nullopt;
        }
        number = *read;
    } else if (value.getKind() == Value::REAL) {
        // The range applies before truncation: with highest 5, REAL 5.5 is refused even though it
        // would truncate to 5.
        const double real = value.asDouble();
        // Both ends are checked as doubles first: converting a double outside the range is undefined.
        if (!std::isfinite(real) || real < static_cast<double>(lowest) ||
            real > static_cast<double>(highest)) {
            return std::nullopt;
        }
        number = value.asLongLong();
    } else {
        return std::nullopt;
    }
    // INTEGER and STRING values meet the bounds only here; both ends are allowed.
    if (number < lowest || number > highest) {
        return std::nullopt;
    }
    return number;
}

std::optional<double> storedReal(const Value& value) {
    double number = 0.0;
    if (value.getKind() == Value::STRING) {
        std::optional<double> read = wholeNumber<double>(
            value.toString(), [](const char* text, char** end) { return std::strtod(text, end); });
        if (!read) {
            return std::nullopt;
        }
        number = *read;
    } else if (value.getKind() == Value::INTEGER || value.getKind() == Value::REAL) {
        number = value.asDouble();
    } else {
        return std::nullopt;
    }
    // strtod also reads "inf" and "nan", and a REAL can hold them, so both sources are checked
    // here.
    if (!std::isfinite(number)) {
        return std::nullopt;
    }
    return number;
}

const Value& entryOf(const Value& dict, const std::string& key) {
    return dict.getKind() == Value::DICT ? dict.get(key) : Value::sharedNil();
}

// lengthOf is 0 for anything but an ARRAY, so the one comparison covers a wrong kind and an index
// past the end, and at() is reached only with a valid index.
const Value& elementOf(const Value& array, size_t index) {
    return index < lengthOf(array) ? array.at(index) : Value::sharedNil();
}

size_t lengthOf(const Value& array) {
    return array.getKind() == Value::ARRAY ? array.size() : 0;
}

StoredReader::StoredReader(std::string origin, bool logged) : name(std::move(origin)), logged(logged) {}

void StoredReader::refuse(const Value& value, const std::string& key, const char* wanted,
                          const std::string& fallback) {
    // Marked before the log check, so an unlogged reader still answers foundDamage correctly.
    damaged = true;
    if (!logged) {
        return;
    }
    log("%s: \"%s\" is %s, not %s; %s is used", name.c_str(), key.c_str(), described(value).c_str(), wanted,
        fallback.c_str());
}

bool StoredReader::notesText(const Value& value) const {
    return textNoted && logged && value.getKind() == Value::STRING;
}

// Leaves damaged alone, since the number is used. Callers ask notesText first, which spares them
// formatting the number when no line is wanted.
void StoredReader::noteText(const Value& value, const std::string& key, const std::string& number) {
    log("%s: \"%s\" is %s, read as %s", name.c_str(), key.c_str(), described(value).c_str(), number.c_str());
}

void StoredReader::report(const std::string& problem) {
    damaged = true;
    if (logged) {
        log("%s: %s", name.c_str(), problem.c_str());
    }
}

// The fallback is returned as given, without a check against lowest and highest, so a caller may
// pick one outside the range to recognise a missing or refused value.
long long StoredReader::integer(const Value& value, const std::string& key, long long fallback,
                                long long lowest, long long highest) {
    if (value.isNil()) {
        return fallback;
    }
    if (std::optional<long long> number = storedInteger(value, lowest, highest)) {
        if (notesText(value)) {
            noteText(value, key, std::to_string(*number));
        }
        return *number;
    }
    const std::string wanted =
        "a whole number from " + std::to_string(lowest) + " to " + std::to_string(highest);
    // With the default bounds the line says "a number" instead of spelling out the limits of long
    // long; with 1 and 9 it says "a whole number from 1 to 9".
    refuse(value, key, lowest == LLONG_MIN && highest == LLONG_MAX ? "a number" : wanted.c_str(),
           std::to_string(fallback));
    return fallback;
}

double StoredReader::real(const Value& value, const std::string& key, double fallback, double lowest,
                          double highest) {
    if (value.isNil()) {
        return fallback;
    }
    std::optional<double> number = storedReal(value);
    // storedReal knows no range, so the bounds, both included, are checked here.
    if (number && *number >= lowest && *number <= highest) {
        if (notesText(value)) {
            noteText(value, key, Value(*number).toString());
        }
        return *number;
    }
    refuse(value, key, "a number in range", Value(fallback).toString());
    return fallback;
}

bool StoredReader::flag(const Value& value, const std::string& key, bool fallback) {
    switch (value.getKind()) {
    case Value::NIL:
        return fallback;
    case Value::BOOL:
    case Value::INTEGER:
    case Value::REAL:
    case Value::STRING:
        // Every plain kind is accepted, so odd text is never refused or marked as damage; only the
        // kinds left to default are.
        return value.asBool();
    default:
        refuse(value, key, "a flag", fallback ? "true" : "false");
        return fallback;
    }
}

std::string StoredReader::text(const Value& value, const std::string& key, const std::string& fallback) {
    switch (value.getKind()) {
    case Value::NIL:
        return fallback;
    case Value::STRING:
    case Value::INTEGER:
        return value.toString();
    // REAL and BOOL land here along with the containers: they count as damage and are not turned
    // into text.
    default:
        refuse(value, key, "text", "'" + fallback + "'");
        return fallback;
    }
}

// Returns a reference to the argument itself when the kind fits, so the result must not outlive
// the value passed in.
const Value& StoredReader::container(const Value& value, const std::string& key, Value::Kind kind,
                                     const char* wanted) {
    if (value.getKind() == kind) {
        return value;
    }
    if (value.notNil()) {
        refuse(value, key, wanted, "nothing");
    }
    return Value::sharedNil();
}

const Value& StoredReader::array(const Value& value, const std::string& key) {
    return container(value, key, Value::ARRAY, "an array");
}

const Value& StoredReader::dict(const Value& value, const std::string& key) {
    return container(value, key, Value::DICT, "a dictionary");
}

} // namespace tarn
