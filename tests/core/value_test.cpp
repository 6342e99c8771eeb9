#include "core/Value.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <functional>
#include <limits>
#include <ostream>
#include <stdexcept>
#include <string>

namespace {

using tarn::Value;

TEST(Value, ConstructorsGiveTheirKindAndContent) {
    EXPECT_TRUE(Value().isNil());
    EXPECT_EQ(Value(Value::INTEGER).asLongLong(), 0);
    EXPECT_EQ(Value(Value::STRING).toString(), "");
    EXPECT_EQ(Value(Value::ARRAY).size(), 0u);
    EXPECT_TRUE(Value(Value::DICT).keys().empty());
    EXPECT_EQ(Value(static_cast<const char*>(nullptr)).getKind(), Value::STRING);
    EXPECT_EQ(Value(static_cast<const char*>(nullptr)).toString(), "");
    EXPECT_EQ(Value(1.5f).getKind(), Value::REAL);
    EXPECT_EQ(Value(-5).asLongLong(), -5);
    EXPECT_EQ(Value(-5L).asLongLong(), -5);
    EXPECT_EQ(Value(4294967295u).asLongLong(), 4294967295LL);
    EXPECT_EQ(Value(7UL).getKind(), Value::INTEGER);
    EXPECT_EQ(Value(true).getKind(), Value::BOOL);
    EXPECT_EQ(Value(Value::Array{Value(1), Value("a")}).size(), 2u);
    EXPECT_EQ(Value(Value::Dict{{"k", Value(2)}}).get("k").asInt(), 2);
}

TEST(Value, KindNamesAndKindsWithoutContent) {
    EXPECT_EQ(Value().kindName(), "NIL");
    EXPECT_EQ(Value("x").kindName(), "STRING");
    EXPECT_EQ(Value(1.0).kindName(), "REAL");
    EXPECT_EQ(Value(1).kindName(), "INTEGER");
    EXPECT_EQ(Value(false).kindName(), "BOOL");
    EXPECT_EQ(Value(Value::ARRAY).kindName(), "ARRAY");
    EXPECT_EQ(Value(Value::DICT).kindName(), "DICT");
    // DATE and DATA carry nothing; every operation answers as for NIL.
    for (Value::Kind kind : {Value::DATE, Value::DATA, static_cast<Value::Kind>(42)}) {
        Value empty(kind);
        EXPECT_EQ(empty.kindName(), "-");
        EXPECT_EQ(empty.toString(), "");
        EXPECT_EQ(empty.asInt(), 0);
        EXPECT_EQ(empty.size(), 0u);
        empty.push(Value(1));
        EXPECT_TRUE(empty.get("a").isNil());
        EXPECT_TRUE(empty.set(Value(1), "a").isNil());
        EXPECT_TRUE(empty.at(0).isNil());
        EXPECT_TRUE(empty.keys().empty());
        EXPECT_EQ(empty.getKind(), kind);
    }
    EXPECT_TRUE(Value::sharedNil().isNil());
}

TEST(Value, TextForms) {
    EXPECT_EQ(Value(0.5).toString(), "0.500000");
    EXPECT_EQ(Value(1e20).toString(), "100000000000000000000.000000");
    EXPECT_EQ(Value(1e300).toString().size(), 301u + 7u);
    EXPECT_EQ(Value(false).toString(), "0");
    EXPECT_EQ(Value(true).toString(), "1");
    EXPECT_EQ(Value(7).toString(), "7");
    EXPECT_EQ(Value(LLONG_MIN).toString(), "-9223372036854775808");
    EXPECT_EQ(Value().toString(), "");

    Value array(Value::ARRAY);
    EXPECT_EQ(array.toString(), "[]");
    array.push(Value(1));
    array.push(Value("a"));
    array.push(Value(Value::DICT));
    array.push(Value());
    EXPECT_EQ(array.toString(), "[1, a, {}, ]");

    Value dict(Value::DICT);
    EXPECT_EQ(dict.toString(), "{}");
    dict.set(Value(2.0), "b");
    dict.set(Value(true), "a");
    dict.set(Value(3), "B");
    EXPECT_EQ(dict.toString(), "{B:3, a:1, b:2.000000}");
}

struct TextNumberCase {
    const char* text;
    long long expected; // when nothing is thrown
    enum { OK, INVALID, RANGE } asInt, asLongLong;
};

void PrintTo(const TextNumberCase& c, std::ostream* out) {
    *out << "'" << c.text << "'";
}

class ValueTextNumbers : public testing::TestWithParam<TextNumberCase> {};

TEST_P(ValueTextNumbers, ReadAsIntegers) {
    const TextNumberCase& c = GetParam();
    Value text(c.text);
    auto check = [&](auto read, auto outcome) {
        if (outcome == TextNumberCase::INVALID) {
            EXPECT_THROW(read(), std::invalid_argument);
        } else if (outcome == TextNumberCase::RANGE) {
            EXPECT_THROW(read(), std::out_of_range);
        } else {
            EXPECT_EQ(static_cast<long long>(read()), c.expected);
        }
    };
    check([&] { return text.asInt(); }, c.asInt);
    check([&] { return text.asLongLong(); }, c.asLongLong);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ValueTextNumbers,
    testing::Values(TextNumberCase{"12abc", 12, TextNumberCase::OK, TextNumberCase::OK},
                    TextNumberCase{" -3", -3, TextNumberCase::OK, TextNumberCase::OK},
                    TextNumberCase{"+8", 8, TextNumberCase::OK, TextNumberCase::OK},
                    TextNumberCase{"abc", 0, TextNumberCase::INVALID, TextNumberCase::INVALID},
                    TextNumberCase{"", 0, TextNumberCase::INVALID, TextNumberCase::INVALID},
                    TextNumberCase{"3000000000", 3000000000LL, TextNumberCase::RANGE, TextNumberCase::OK},
                    TextNumberCase{"-2147483648", -2147483648LL, TextNumberCase::OK, TextNumberCase::OK},
                    TextNumberCase{"99999999999999999999", 0, TextNumberCase::RANGE, TextNumberCase::RANGE}));

TEST(Value, TextReadAsRealNumbers) {
    EXPECT_DOUBLE_EQ(Value(" 2.5e1xyz").asDouble(), 25.0);
    EXPECT_FLOAT_EQ(Value("-0.25").asFloat(), -0.25f);
    EXPECT_THROW(Value("x1").asDouble(), std::invalid_argument);
    EXPECT_THROW(Value("1e50").asFloat(), std::out_of_range);
    EXPECT_THROW(Value("1e999").asDouble(), std::out_of_range);
}

TEST(Value, TextReadAsFlag) {
    for (const char* yes : {"yes", "True", "T", "y", "2", "-1", " 5"}) {
        EXPECT_TRUE(Value(yes).asBool()) << yes;
    }
    for (const char* no : {"0", "no", "", "abc", "false", "99999999999", "Nope"}) {
        EXPECT_FALSE(Value(no).asBool()) << no;
    }
}

TEST(Value, NumberConversions) {
    EXPECT_EQ(Value(2.9).asInt(), 2);
    EXPECT_EQ(Value(-2.9).asInt(), -2);
    EXPECT_EQ(Value(-2.9).asLongLong(), -2);
    EXPECT_DOUBLE_EQ(Value(true).asDouble(), 1.0);
    EXPECT_EQ(Value(4294967297LL).asInt(), 1);
    EXPECT_EQ(Value(4294967295LL).asInt(), -1);
    EXPECT_FLOAT_EQ(Value(3).asFloat(), 3.0f);
    EXPECT_TRUE(Value(0.1).asBool());
    EXPECT_FALSE(Value(0.0).asBool());
    EXPECT_TRUE(Value(std::nan("")).asBool());
    EXPECT_FALSE(Value(0).asBool());
    EXPECT_TRUE(Value(-7).asBool());
}

TEST(Value, RealsBeyondTheIntegerRangeSaturate) {
    // A plain conversion would be undefined behaviour here.
    EXPECT_EQ(Value(1e20).asInt(), INT32_MAX);
    EXPECT_EQ(Value(-1e20).asInt(), INT32_MIN);
    EXPECT_EQ(Value(1e30).asLongLong(), LLONG_MAX);
    EXPECT_EQ(Value(-1e30).asLongLong(), LLONG_MIN);
    EXPECT_EQ(Value(std::numeric_limits<double>::infinity()).asInt(), INT32_MAX);
    EXPECT_EQ(Value(std::nan("")).asInt(), 0);
    EXPECT_EQ(Value(std::nan("")).asLongLong(), 0);
    EXPECT_EQ(Value(2147483647.9).asInt(), INT32_MAX);
    EXPECT_EQ(Value(-2147483648.9).asInt(), INT32_MIN);
}

struct WrongKindCase {
    const char* operation;
    std::function<void(Value&)> call;
    std::vector<Value::Kind> throwingKinds;
};

TEST(Value, OperationsOfAnotherKindThrowIncorrectType) {
    const std::vector<Value::Kind> scalars = {Value::STRING, Value::REAL, Value::INTEGER, Value::BOOL};
    auto with = [](std::vector<Value::Kind> kinds, std::initializer_list<Value::Kind> more) {
        kinds.insert(kinds.end(), more);
        return kinds;
    };
    const std::vector<WrongKindCase> cases = {
        {"asInt", [](Value& v) { v.asInt(); }, {Value::ARRAY, Value::DICT}},
        {"asDouble", [](Value& v) { v.asDouble(); }, {Value::ARRAY, Value::DICT}},
        {"asFloat", [](Value& v) { v.asFloat(); }, {Value::ARRAY, Value::DICT}},
        {"asLongLong", [](Value& v) { v.asLongLong(); }, {Value::ARRAY, Value::DICT}},
        {"asBool", [](Value& v) { v.asBool(); }, {Value::ARRAY, Value::DICT}},
        {"size", [](Value& v) { v.size(); }, with(scalars, {Value::DICT})},
        {"push", [](Value& v) { v.push(Value(1)); }, with(scalars, {Value::DICT})},
        {"at", [](Value& v) { v.at(0); }, with(scalars, {Value::DICT})},
        {"keys", [](Value& v) { v.keys(); }, with(scalars, {Value::ARRAY})},
        {"get", [](Value& v) { v.get("a"); }, with(scalars, {Value::ARRAY})},
        {"set", [](Value& v) { v.set(Value(1), "a"); }, with(scalars, {Value::ARRAY})},
        {"erase", [](Value& v) { v.erase("a"); }, with(scalars, {Value::ARRAY})},
    };
    for (const auto& c : cases) {
        for (Value::Kind kind : c.throwingKinds) {
            Value value(kind);
            std::string before = value.toString();
            try {
                c.call(value);
                ADD_FAILURE() << c.operation << " on " << value.kindName() << " did not throw";
            } catch (const std::runtime_error& error) {
                EXPECT_STREQ(error.what(), "incorrect type") << c.operation << " on " << value.kindName();
            }
            EXPECT_EQ(value.getKind(), kind);
            EXPECT_EQ(value.toString(), before);
        }
    }
}

TEST(Value, NilAnswersNeutrallyAndTheSharedNilNeverChanges) {
    Value nil;
    EXPECT_EQ(&nil.get("missing"), &Value::sharedNil());
    EXPECT_EQ(&nil.at(3), &Value::sharedNil());
    EXPECT_EQ(&nil.set(Value(1), "a"), &Value::sharedNil());
    nil.push(Value(1));
    nil.erase("a");
    EXPECT_TRUE(nil.isNil());
    EXPECT_EQ(nil.size(), 0u);
    EXPECT_TRUE(nil.keys().empty());
    EXPECT_FALSE(nil.asBool());
    EXPECT_EQ(nil.asDouble(), 0.0);

    Value dict(Value::DICT);
    EXPECT_EQ(&dict.get("missing"), &Value::sharedNil());
    EXPECT_TRUE(dict.keys().empty()) << "a lookup inserts nothing";

    // Writing through a reference that turned out to be the shared NIL must not change it.
    dict.get("missing") = Value(5);
    dict.get("missing") = Value("moved");
    Value::sharedNil().push(Value(1));
    Value::sharedNil().set(Value(1), "a");
    EXPECT_TRUE(Value::sharedNil().isNil());
    EXPECT_TRUE(dict.get("other").isNil());
}

TEST(Value, ArrayElements) {
    Value array(Value::ARRAY);
    array.push(Value(1));
    array.push(Value("two"));
    EXPECT_EQ(array.size(), 2u);
    EXPECT_EQ(array.at(1).toString(), "two");
    EXPECT_THROW(array.at(2), std::out_of_range);
    array.at(0) = Value(10);
    EXPECT_EQ(array.at(0).asInt(), 10);
    // Pushing an element of the array itself copies it safely.
    array.push(array.at(1));
    EXPECT_EQ(array.at(2).toString(), "two");
}

TEST(Value, SetReplacesAndReturnsTheStoredElement) {
    Value dict(Value::DICT);
    dict.set(Value(1), "k");
    Value& stored = dict.set(Value("x"), "k");
    EXPECT_EQ(dict.keys(), std::vector<std::string>{"k"});
    EXPECT_EQ(dict.get("k").toString(), "x");
    stored = Value(9);
    EXPECT_EQ(dict.get("k").asInt(), 9);
    dict.erase("k");
    dict.erase("never there");
    EXPECT_TRUE(dict.keys().empty());

    // Storing a DICT's own element under another key, or itself inside itself.
    dict.set(Value("v"), "a");
    dict.set(dict.get("a"), "b");
    EXPECT_EQ(dict.get("b").toString(), "v");
    dict.set(dict, "self");
    EXPECT_EQ(dict.get("self").get("a").toString(), "v");
    EXPECT_TRUE(dict.get("self").get("self").isNil());

    // Moved in, an element may come from the entry it replaces, or from the array it joins.
    dict.set(std::move(dict.get("self").get("a")), "self");
    EXPECT_EQ(dict.get("self").toString(), "v");
    Value array(Value::ARRAY);
    array.push(Value("first"));
    array.push(std::move(array.at(0)));
    ASSERT_EQ(array.size(), 2u);
    EXPECT_EQ(array.at(1).toString(), "first");
}

TEST(Value, CopiesAreDeep) {
    Value inner(Value::ARRAY);
    inner.push(Value(1));
    Value dict(Value::DICT);
    dict.set(inner, "list");
    dict.set(Value("a"), "name");

    Value copy = dict;
    copy.get("list").push(Value(2));
    copy.set(Value("b"), "name");
    EXPECT_EQ(dict.get("list").size(), 1u);
    EXPECT_EQ(dict.get("name").toString(), "a");
    EXPECT_EQ(copy.get("list").size(), 2u);

    Value assigned(3);
    assigned = dict;
    assigned.get("list").at(0) = Value(7);
    EXPECT_EQ(dict.get("list").at(0).asInt(), 1);
}

TEST(Value, AssigningItselfOrItsOwnElement) {
    Value dict(Value::DICT);
    dict.set(Value("x"), "a");
    Value& self = dict;
    dict = self;
    EXPECT_EQ(dict.get("a").toString(), "x");

    Value child(Value::DICT);
    child.set(Value(1), "inner");
    dict.set(child, "child");
    dict = dict.get("child");
    EXPECT_EQ(dict.keys(), std::vector<std::string>{"inner"});
    EXPECT_EQ(dict.get("inner").asInt(), 1);

    Value array(Value::ARRAY);
    array.push(Value("only"));
    array = array.at(0);
    EXPECT_EQ(array.getKind(), Value::STRING);
    EXPECT_EQ(array.toString(), "only");

    Value moved(Value::ARRAY);
    moved.push(Value(2));
    moved = std::move(moved.at(0));
    EXPECT_EQ(moved.asInt(), 2);
}

TEST(Value, Equality) {
    EXPECT_EQ(Value(), Value());
    EXPECT_EQ(Value("a"), Value(std::string("a")));
    EXPECT_NE(Value("a"), Value("b"));
    EXPECT_EQ(Value(1.0), Value(1.0));
    EXPECT_NE(Value(1), Value(1.0));
    EXPECT_EQ(Value(3000000000LL), Value(3000000000LL));
    EXPECT_NE(Value(std::nan("")), Value(std::nan("")));
    EXPECT_EQ(Value(true), Value(true));
    EXPECT_NE(Value(true), Value(false));
    Value array(Value::ARRAY);
    EXPECT_NE(array, array);
    Value dict(Value::DICT);
    EXPECT_NE(dict, dict);
    EXPECT_NE(Value(Value::DATE), Value(Value::DATE));
}

} // namespace
