#include "core/ValueHolder.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <limits>
#include <stdexcept>
#include <type_traits>

namespace tarn {

namespace {

[[noreturn]] void incorrectType() {
    throw std::runtime_error("incorrect type");
}

template <typename T> constexpr bool isContainer() {
    return std::is_same_v<T, Value::Array> || std::is_same_v<T, Value::Dict>;
}

std::string printNumber(const char* format, ...) __attribute__((format(printf, 1, 2)));

std::string printNumber(const char* format, ...) {
    // "%f" of a large double runs to hundreds of digits, so measure first.
    va_list arguments;
    va_start(arguments, format);
    va_list measuring;
    va_copy(measuring, arguments);
    int length = std::vsnprintf(nullptr, 0, format, measuring);
    va_end(measuring);
    std::string text;
    if (length > 0) {
        text.resize(static_cast<size_t>(length) + 1);
        std::vsnprintf(&text[0], text.size(), format, arguments);
        text.resize(static_cast<size_t>(length));
    }
    va_end(arguments);
    return text;
}

// Converting a double outside the target's range is undefined behaviour; a NaN gives 0 and anything
// beyond the range gives the nearest end of it.
template <typename Integer> Integer truncateSaturating(double number) {
    if (std::isnan(number)) {
        return 0;
    }
    constexpr double lowest = static_cast<double>(std::numeric_limits<Integer>::min());
    // 2^(bits-1), exactly representable, one past the largest value.
    constexpr double beyond = -lowest;
    if (number <= lowest) {
        return std::numeric_limits<Integer>::min();
    }
    if (number >= beyond) {
        return std::numeric_limits<Integer>::max();
    }
    return static_cast<Integer>(number);
}

} // namespace

std::unique_ptr<ValueHolder> ValueHolder::create(Value::Kind kind) {
    switch (kind) {
    case Value::STRING:
        return std::make_unique<ConcreteValueHolder<std::string>>();
    case Value::REAL:
        return std::make_unique<ConcreteValueHolder<double>>();
    case Value::INTEGER:
        return std::make_unique<ConcreteValueHolder<long long>>();
    case Value::BOOL:
        return std::make_unique<ConcreteValueHolder<bool>>();
    case Value::ARRAY:
        return std::make_unique<ConcreteValueHolder<Value::Array>>();
    case Value::DICT:
        return std::make_unique<ConcreteValueHolder<Value::Dict>>();
    default:
        return nullptr;
    }
}

template <typename T> void ConcreteValueHolder<T>::assign(const ValueHolder& other) {
    content = static_cast<const ConcreteValueHolder<T>&>(other).content;
}

template <typename T> std::string ConcreteValueHolder<T>::toString() const {
    if constexpr (std::is_same_v<T, std::string>) {
        return content;
    } else if constexpr (std::is_same_v<T, double>) {
        return printNumber("%f", content);
    } else if constexpr (std::is_same_v<T, long long>) {
        return printNumber("%lld", content);
    } else if constexpr (std::is_same_v<T, bool>) {
        return content ? "1" : "0";
    } else if constexpr (std::is_same_v<T, Value::Array>) {
        std::string text = "[";
        for (size_t i = 0; i < content.size(); ++i) {
            if (i > 0) {
                text += ", ";
            }
            text += content[i].toString();
        }
        return text + "]";
    } else {
        std::string text = "{";
        bool first = true;
        for (const auto& entry : content) {
            if (!first) {
                text += ", ";
            }
            first = false;
            text += entry.first;
            text += ':';
            text += entry.second.toString();
        }
        return text + "}";
    }
}

template <typename T> float ConcreteValueHolder<T>::asFloat() const {
    if constexpr (std::is_same_v<T, std::string>) {
        return std::stof(content);
    } else if constexpr (isContainer<T>()) {
        incorrectType();
    } else {
        return static_cast<float>(content);
    }
}

template <typename T> double ConcreteValueHolder<T>::asDouble() const {
    if constexpr (std::is_same_v<T, std::string>) {
        return std::stod(content);
    } else if constexpr (isContainer<T>()) {
        incorrectType();
    } else {
        return static_cast<double>(content);
    }
}

template <typename T> int32_t ConcreteValueHolder<T>::asInt() const {
    if constexpr (std::is_same_v<T, std::string>) {
        return std::stoi(content);
    } else if constexpr (std::is_same_v<T, double>) {
        return truncateSaturating<int32_t>(content);
    } else if constexpr (std::is_same_v<T, long long>) {
        // The low 32 bits, as two's complement.
        return static_cast<int32_t>(static_cast<uint32_t>(static_cast<unsigned long long>(content)));
    } else if constexpr (std::is_same_v<T, bool>) {
        return content ? 1 : 0;
    } else {
        incorrectType();
    }
}

template <typename T> long long ConcreteValueHolder<T>::asLongLong() const {
    if constexpr (std::is_same_v<T, std::string>) {
        return std::stoll(content);
    } else if constexpr (std::is_same_v<T, double>) {
        return truncateSaturating<long long>(content);
    } else if constexpr (std::is_same_v<T, long long>) {
        return content;
    } else if constexpr (std::is_same_v<T, bool>) {
        return content ? 1 : 0;
    } else {
        incorrectType();
    }
}

template <typename T> bool ConcreteValueHolder<T>::asBool() const {
    if constexpr (std::is_same_v<T, std::string>) {
        if (!content.empty()) {
            char first = content[0];
            if (first == 'T' || first == 't' || first == 'Y' || first == 'y') {
                return true;
            }
        }
        try {
            return std::stoi(content) != 0;
        } catch (const std::exception&) {
            return false;
        }
    } else if constexpr (std::is_same_v<T, double>) {
        return content != 0.0;
    } else if constexpr (std::is_same_v<T, long long> || std::is_same_v<T, bool>) {
        return content != 0;
    } else {
        incorrectType();
    }
}

template <typename T> size_t ConcreteValueHolder<T>::size() const {
    if constexpr (std::is_same_v<T, Value::Array>) {
        return content.size();
    } else {
        incorrectType();
    }
}

template <typename T> void ConcreteValueHolder<T>::push(const Value& element) {
    if constexpr (std::is_same_v<T, Value::Array>) {
        content.push_back(element);
    } else {
        (void)element;
        incorrectType();
    }
}

template <typename T> Value& ConcreteValueHolder<T>::at(size_t index) {
    if constexpr (std::is_same_v<T, Value::Array>) {
        return content.at(index);
    } else {
        (void)index;
        incorrectType();
    }
}

template <typename T> std::vector<std::string> ConcreteValueHolder<T>::keys() const {
    if constexpr (std::is_same_v<T, Value::Dict>) {
        std::vector<std::string> names;
        names.reserve(content.size());
        for (const auto& entry : content) {
            names.push_back(entry.first);
        }
        return names;
    } else {
        incorrectType();
    }
}

template <typename T> Value& ConcreteValueHolder<T>::get(const std::string& key) {
    if constexpr (std::is_same_v<T, Value::Dict>) {
        auto found = content.find(key);
        return found == content.end() ? Value::sharedNil() : found->second;
    } else {
        (void)key;
        incorrectType();
    }
}

template <typename T> Value& ConcreteValueHolder<T>::set(const Value& element, const std::string& key) {
    if constexpr (std::is_same_v<T, Value::Dict>) {
        // Copy first: the element may live inside this very map, under the key being replaced.
        Value copy(element);
        Value& stored = content[key];
        stored = std::move(copy);
        return stored;
    } else {
        (void)element;
        (void)key;
        incorrectType();
    }
}

template <typename T> void ConcreteValueHolder<T>::erase(const std::string& key) {
    if constexpr (std::is_same_v<T, Value::Dict>) {
        content.erase(key);
    } else {
        (void)key;
        incorrectType();
    }
}

template class ConcreteValueHolder<std::string>;
template class ConcreteValueHolder<double>;
template class ConcreteValueHolder<long long>;
template class ConcreteValueHolder<bool>;
template class ConcreteValueHolder<Value::Array>;
template class ConcreteValueHolder<Value::Dict>;

} // namespace tarn
