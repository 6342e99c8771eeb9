#pragma once

#include "core/RecyclingPool.h"
#include "core/Value.h"

#include <memory>
#include <string>
#include <vector>

namespace tarn {

// The storage behind a non-empty Value, one concrete holder per kind. An operation that makes no
// sense for the content throws std::runtime_error("incorrect type").
class ValueHolder : public Recycled {
public:
    // Replaces the content by a copy of the other's; the other is a holder of the same concrete type.
    virtual void assign(const ValueHolder& other) = 0;
    virtual ~ValueHolder() = default;
    virtual std::string toString() const = 0;
    virtual float asFloat() const = 0;
    virtual double asDouble() const = 0;
    virtual int32_t asInt() const = 0;
    virtual long long asLongLong() const = 0;
    virtual bool asBool() const = 0;
    virtual size_t size() const = 0;
    virtual void push(const Value& element) = 0;
    virtual Value& at(size_t index) = 0;
    virtual std::vector<std::string> keys() const = 0;
    virtual Value& get(const std::string& key) = 0;
    virtual Value& set(const Value& element, const std::string& key) = 0;
    virtual void erase(const std::string& key) = 0;

    // A new empty holder for the kinds that carry content; none for NIL, DATE, DATA and unknown kinds.
    static std::unique_ptr<ValueHolder> create(Value::Kind kind);
};

template <typename T> class ConcreteValueHolder : public ValueHolder {
public:
    ConcreteValueHolder() = default;
    explicit ConcreteValueHolder(const T& content) : content(content) {}

    void assign(const ValueHolder& other) override;
    std::string toString() const override;
    float asFloat() const override;
    double asDouble() const override;
    int32_t asInt() const override;
    long long asLongLong() const override;
    bool asBool() const override;
    size_t size() const override;
    void push(const Value& element) override;
    Value& at(size_t index) override;
    std::vector<std::string> keys() const override;
    Value& get(const std::string& key) override;
    Value& set(const Value& element, const std::string& key) override;
    void erase(const std::string& key) override;

    T content{};
};

// The six kinds with content; their members are defined in ValueHolder.cpp.
extern template class ConcreteValueHolder<std::string>;
extern template class ConcreteValueHolder<double>;
extern template class ConcreteValueHolder<long long>;
extern template class ConcreteValueHolder<bool>;
extern template class ConcreteValueHolder<Value::Array>;
extern template class ConcreteValueHolder<Value::Dict>;

} // namespace tarn
