// Reading values from files and profiles that may be damaged: a value of the wrong kind is a logged
// default, never an exception.
#include "core/Config.h"
#include "core/StoredValue.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <optional>
#include <string>

namespace {

using tarn::StoredReader;
using tarn::Value;

// Pushes the elements one by one in list order, so index 0 is the first one given. An empty list
// still gives a value of kind ARRAY, not a nil one.
Value arrayOf(std::initializer_list<Value> elements) {
    Value array(Value::ARRAY);
    for (const Value& element : elements) {
        array.push(element);
    }
    return array;
}

// Each row is read in all four ways, so one value can be good for one reading and refused by
// another. Value(101) is outside 0 to 100 and gives the integer 7, yet reads as 101.0 and as
// "101".
TEST(StoredReader, EveryKindOfValueGivesTheContentOrTheLoggedDefault) {
    struct Case {
        const char* what;
        Value value;
        long long integer; // read with the range 0 to 100 and the default 7
        double real;       // the default 0.5
        bool flag;         // the default true
        std::string text;  // the default "none"
    };
    // The expected values are those of the four reads below. A real in range is cut to its whole
    // part, 2.9 to 2, but has no text form and gives "none". Text counts as a number only if all
    // of it is one apart from outer spaces: " 12 " gives 12, "12 coins" gives 7.
    const Case cases[] = {
        {"an integer", Value(42), 42, 42.0, true, "42"},
        {"a real", Value(2.9), 2, 2.9, true, "none"},
        {"an integer out of range", Value(101), 7, 101.0, true, "101"},
        {"a negative integer", Value(-1), 7, -1.0, true, "-1"},
        {"2^63-1", Value(LLONG_MAX), 7, 9223372036854775807.0, true, "9223372036854775807"},
        {"NaN", Value(std::nan("")), 7, 0.5, true, "none"},
        {"1e308", Value(1e308), 7, 1e308, true, "none"},
        {"numeric text", Value(" 12 "), 12, 12.0, true, " 12 "},
        {"a number and a word", Value("12 coins"), 7, 0.5, true, "12 coins"},
        {"text past 64 bits", Value("99999999999999999999"), 7, 1e20, false, "99999999999999999999"},
        {"text", Value("abc"), 7, 0.5, false, "abc"},
        {"a bool", Value(false), 7, 0.5, false, "none"},
        {"an array", arrayOf({Value(1)}), 7, 0.5, true, "none"},
        {"a dictionary", Value(Value::DICT), 7, 0.5, true, "none"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new reader for each row, because foundDamage() covers all earlier reads of a reader:
        // the row with 101 is damaged by its first read although the three after it succeed.
        StoredReader reader("Test file");
        // Googletest allows one capture of stdout at a time, so each capture must be ended by
        // GetCapturedStdout() before the next begins.
        testing::internal::CaptureStdout();
        EXPECT_EQ(reader.integer(c.value, "n", 7, 0, 100), c.integer);
        EXPECT_EQ(reader.real(c.value, "r", 0.5), c.real);
        EXPECT_EQ(reader.flag(c.value, "f", true), c.flag);
        EXPECT_EQ(reader.text(c.value, "t", "none"), c.text);
        const std::string log = testing::internal::GetCapturedStdout();
        // Each default taken for a value that was there is one line naming the origin and the key.
        const bool anyDefault = c.integer == 7 || c.real == 0.5 || c.text == "none" ||
                                c.value.getKind() == Value::ARRAY || c.value.getKind() == Value::DICT;
        // A new row must not use 7, 0.5 or "none" as real content, since those mark a default
        // here. The flag is left out because true may be read or be the default. Only "an integer"
        // and "numeric text" expect no damage.
        EXPECT_EQ(reader.foundDamage(), anyDefault);
        EXPECT_EQ(log.find("Test file: \"") != std::string::npos, anyDefault) << log;
    }
}

TEST(StoredReader, MissingValuesAreDefaultsWithoutDamageAndContainersAreCheckedByKind) {
    StoredReader reader("Test file");
    testing::internal::CaptureStdout();
    EXPECT_EQ(reader.integer(Value(), "n", 3), 3);
    EXPECT_EQ(reader.text(Value(), "t", "x"), "x");
    EXPECT_TRUE(reader.array(Value(), "a").isNil());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_FALSE(reader.foundDamage());

    testing::internal::CaptureStdout();
    const Value list = arrayOf({Value(1), Value(2)});
    // The addresses are compared: array() hands back a reference to the value it was given, so
    // that value must outlive the use of the result.
    EXPECT_EQ(&reader.array(list, "a"), &list);
    EXPECT_TRUE(reader.dict(list, "d").isNil());
    // The whole output is compared, so the accepted array() call just before must have logged
    // nothing.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Test file: \"d\" is ARRAY, not a dictionary; nothing is used\n");
    EXPECT_TRUE(reader.foundDamage());

    // The lookups that never throw, whatever they are given.
    EXPECT_EQ(tarn::entryOf(Value("text"), "k").getKind(), Value::NIL);
    // Indexes start at 0, so 1 is the second element and 2, the length, is already past the end.
    EXPECT_EQ(tarn::elementOf(list, 1), Value(2));
    EXPECT_TRUE(tarn::elementOf(list, 2).isNil());
    EXPECT_TRUE(tarn::elementOf(Value(Value::DICT), 0).isNil());
    EXPECT_EQ(tarn::lengthOf(Value(5)), 0u);
}

TEST(StoredReader, AnUnloggedReaderAnswersTheSameInSilence) {
    // The second argument turns off the log lines only; the damage is still recorded.
    StoredReader quiet("Test file", false);
    testing::internal::CaptureStdout();
    EXPECT_EQ(quiet.integer(Value("x"), "n", 4), 4);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_TRUE(quiet.foundDamage());
}

// A whole number is read from an integer, from a real that is one and from decimal text, and only within
// the range asked for: a real beyond it at either end, or beyond 64 bits, is refused, not saturated.
TEST(StoredInteger, AWholeNumberIsReadOnlyWithinTheRangeAskedFor) {
    // Both ends belong to the range: the text "-10" is read as -10.
    constexpr long long kLow = -10;
    constexpr long long kHigh = 10;
    // 10.5 and -10.5 would fit the range if cut to 10 and -10, so they show that the fraction is
    // not dropped first. The rows with the full 64-bit range leave only the value itself as the
    // reason for refusal; converting 1e300 or NaN to long long is undefined in C++.
    const struct {
        const char* what;
        Value value;
        long long lowest;
        long long highest;
        std::optional<long long> read;
    } cases[] = {
        {"an integer", Value(7LL), kLow, kHigh, 7},
        {"a real", Value(-3.0), kLow, kHigh, -3},
        {"decimal text", Value("-10"), kLow, kHigh, -10},
        {"an integer below", Value(-11LL), kLow, kHigh, std::nullopt},
        {"a real above", Value(10.5), kLow, kHigh, std::nullopt},
        {"a real below", Value(-10.5), kLow, kHigh, std::nullopt},
        {"a real below 64 bits", Value(-1e300), LLONG_MIN, LLONG_MAX, std::nullopt},
        {"a real above 64 bits", Value(1e300), LLONG_MIN, LLONG_MAX, std::nullopt},
        {"not a number", Value(std::nan("")), LLONG_MIN, LLONG_MAX, std::nullopt},
        {"a word", Value("ten"), kLow, kHigh, std::nullopt},
        {"a list", arrayOf({Value(1LL)}), kLow, kHigh, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // An empty optional differs from every number, so a refusal cannot be mistaken for a
        // stored 0.
        EXPECT_EQ(tarn::storedInteger(c.value, c.lowest, c.highest), c.read);
    }
}

TEST(Config, NumbersOfTheWrongKindGiveTheDefaultWithOneLineNamingFileAndKey) {
    tarn_test::TempFolder folder;
    const std::string path = folder.file("config.plist");
    tarn_test::writeBytes(
        path, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
              "<key>gold</key><string>lots</string>"
              "<key>pack</key><dict><key>price</key><dict/><key>count</key><integer>3</integer></dict>"
              "<key>volume</key><array/><key>name</key><dict/><key>fine</key><real>0.5</real>"
              "</dict></plist>");
    tarn::Config& config = tarn::Config::instance();
    // Loaded before the capture begins, so the log below holds only what the reads print.
    config.load(path);
    testing::internal::CaptureStdout();
    EXPECT_EQ(config.integer("gold", 100), 100);
    // A dot in the key steps into a nested dictionary. Without a default argument the fallback is
    // 0.
    EXPECT_EQ(config.integer("pack.price"), 0);
    EXPECT_EQ(config.integer("pack.count"), 3);
    EXPECT_EQ(config.real("volume", 1.0), 1.0);
    EXPECT_EQ(config.text("name", "x"), "x");
    EXPECT_EQ(config.real("fine"), 0.5);
    EXPECT_EQ(config.integer("missing", 9), 9);
    std::string log = testing::internal::GetCapturedStdout();
    for (const char* key :
         {"\"gold\" is STRING 'lots'", "\"pack.price\" is DICT", "\"volume\" is ARRAY", "\"name\" is DICT"}) {
        EXPECT_NE(log.find("Config " + path + ": " + key), std::string::npos) << key << "\n" << log;
    }
    // Values that were read properly leave no line, even pack.count, which sits beside the damaged
    // pack.price.
    EXPECT_EQ(log.find("pack.count"), std::string::npos);
    EXPECT_EQ(log.find("fine"), std::string::npos);
    // Read again (a bonus read at every merge): the same default, no second line.
    testing::internal::CaptureStdout();
    EXPECT_EQ(config.integer("gold", 100), 100);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    // The instance outlives this test, so the fixture is loaded in place of the damaged file for
    // whichever test reads it next. The checks above use EXPECT rather than ASSERT, so a failed
    // one still reaches this line.
    config.load("tests/fixtures/core/config.plist");
}

} // namespace
