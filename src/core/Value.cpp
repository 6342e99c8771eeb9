#include "core/Value.h"

#include "core/ValueHolder.h"

#include <utility>

namespace tarn {

namespace {

template <typename T> std::unique_ptr<ValueHolder> holding(const T& content) {
    return std::make_unique<ConcreteValueHolder<T>>(content);
}

} // namespace

Value::Value() = default;

Value::Value(Kind kind) : kind(kind), holder(ValueHolder::create(kind)) {}

Value::Value(const std::string& text) : kind(STRING), holder(holding(text)) {}

Value::Value(const char* text) : kind(STRING), holder(holding(std::string(text ? text : ""))) {}

Value::Value(double number) : kind(REAL), holder(holding(number)) {}

Value::Value(float number) : Value(static_cast<double>(number)) {}

Value::Value(int number) : Value(static_cast<long long>(number)) {}

Value::Value(long number) : Value(static_cast<long long>(number)) {}

Value::Value(unsigned number) : Value(static_cast<long long>(number)) {}

// Above the signed 64-bit range the number wraps, as the content is a signed 64-bit integer.
Value::Value(unsigned long number) : Value(static_cast<long long>(number)) {}

Value::Value(long long number) : kind(INTEGER), holder(holding(number)) {}

Value::Value(bool flag) : kind(BOOL), holder(holding(flag)) {}

Value::Value(const Array& elements) : kind(ARRAY), holder(holding(elements)) {}

Value::Value(const Dict& entries) : kind(DICT), holder(holding(entries)) {}

Value::Value(const Value& other) : kind(other.kind), holder(ValueHolder::create(other.kind)) {
    if (holder && other.holder) {
        holder->assign(*other.holder);
    }
}

Value::Value(Value&& other) noexcept : kind(other.kind), holder(std::move(other.holder)) {
    other.kind = NIL;
}

Value& Value::operator=(const Value& other) {
    if (this == &sharedNil() || this == &other) {
        return *this;
    }
    // Copy before releasing the old holder: the source may live inside this value.
    Value copy(other);
    kind = copy.kind;
    holder = std::move(copy.holder);
    return *this;
}

Value& Value::operator=(Value&& other) noexcept {
    if (this == &sharedNil() || this == &other) {
        return *this;
    }
    // Take the source out first: it may live inside the holder about to be released.
    Kind takenKind = other.kind;
    std::unique_ptr<ValueHolder> taken = std::move(other.holder);
    other.kind = NIL;
    kind = takenKind;
    holder = std::move(taken);
    return *this;
}

Value::~Value() = default;

Value& Value::sharedNil() {
    // Made on first use and never destroyed, so that lookups during static initialisation and
    // destruction still find it.
    static Value* nil = new Value();
    return *nil;
}

std::string Value::kindName() const {
    switch (kind) {
    case NIL:
        return "NIL";
    case STRING:
        return "STRING";
    case REAL:
        return "REAL";
    case INTEGER:
        return "INTEGER";
    case BOOL:
        return "BOOL";
    case ARRAY:
        return "ARRAY";
    case DICT:
        return "DICT";
    default:
        return "-";
    }
}

// A value without a holder (NIL, DATE, DATA) answers every operation as NIL does.

std::string Value::toString() const {
    return holder ? holder->toString() : std::string();
}

float Value::asFloat() const {
    return holder ? holder->asFloat() : 0.0f;
}

double Value::asDouble() const {
    return holder ? holder->asDouble() : 0.0;
}

int32_t Value::asInt() const {
    return holder ? holder->asInt() : 0;
}

long long Value::asLongLong() const {
    return holder ? holder->asLongLong() : 0;
}

bool Value::asBool() const {
    return holder ? holder->asBool() : false;
}

size_t Value::size() const {
    return holder ? holder->size() : 0;
}

void Value::push(const Value& element) {
    if (holder) {
        holder->push(element);
    }
}

void Value::push(Value&& element) {
    // Taken out first, as it may be one of this array's own elements; NIL is stored, which copies
    // nothing, and the element is moved over it.
    Value taken(std::move(element));
    const size_t before = size();
    push(Value::sharedNil());
    if (size() > before) {
        at(size() - 1) = std::move(taken);
    }
}

void Value::append(const Value& element) {
    holder->push(element);
}

Value& Value::at(size_t index) {
    return holder ? holder->at(index) : sharedNil();
}

const Value& Value::at(size_t index) const {
    return holder ? holder->at(index) : sharedNil();
}

std::vector<std::string> Value::keys() const {
    return holder ? holder->keys() : std::vector<std::string>();
}

Value& Value::get(const std::string& key) {
    return holder ? holder->get(key) : sharedNil();
}

const Value& Value::get(const std::string& key) const {
    return holder ? holder->get(key) : sharedNil();
}

Value& Value::set(const Value& element, const std::string& key) {
    return holder ? holder->set(element, key) : sharedNil();
}

Value& Value::set(Value&& element, const std::string& key) {
    // Taken out first, as it may live under this very key; NIL is stored and the element moved over it.
    Value taken(std::move(element));
    Value& stored = set(sharedNil(), key);
    if (&stored != &sharedNil()) {
        stored = std::move(taken);
    }
    return stored;
}

void Value::erase(const std::string& key) {
    if (holder) {
        holder->erase(key);
    }
}

bool Value::operator==(const Value& other) const {
    if (kind != other.kind) {
        return false;
    }
    switch (kind) {
    case NIL:
        return true;
    case STRING:
        return toString() == other.toString();
    case REAL:
        return asDouble() == other.asDouble();
    case INTEGER:
        return asLongLong() == other.asLongLong();
    case BOOL:
        return asBool() == other.asBool();
    default:
        return false;
    }
}

} // namespace tarn
