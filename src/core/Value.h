#pragma once

#include "core/ByteBuffer.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tinyxml2 {
class XMLElement;
} // namespace tinyxml2

namespace tarn {

class PlistText;
class ValueHolder;

// The engine's variant: configuration, levels, profiles, scene attributes and data-source contents
// are all held in it. Copies are deep. Reading is forgiving (a missing key, an index into NIL or a
// conversion of NIL give a neutral answer); using a value as a container of the wrong kind throws
// std::runtime_error("incorrect type").
class Value {
public:
    enum Kind : int32_t {
        NIL = 0,
        STRING = 1,
        REAL = 2,
        INTEGER = 3,
        BOOL = 4,
        DATE = 5,
        DATA = 6,
        ARRAY = 7,
        DICT = 8,
    };

    using Array = std::vector<Value>;
    using Dict = std::map<std::string, Value>;

    Value();
    explicit Value(Kind kind);
    Value(const std::string& text);
    Value(const char* text);
    Value(double number);
    Value(float number);
    Value(int number);
    Value(long number);
    Value(unsigned number);
    Value(unsigned long number);
    Value(long long number);
    Value(bool flag);
    Value(const Array& elements);
    Value(const Dict& entries);

    Value(const Value& other);
    Value(Value&& other) noexcept;
    Value& operator=(const Value& other);
    Value& operator=(Value&& other) noexcept;
    ~Value();

    // The one process-wide NIL value that every lookup finding nothing returns. It never changes:
    // mutators on NIL do nothing and assigning into it is ignored.
    static Value& sharedNil();

    bool isNil() const { return kind == NIL; }
    bool notNil() const { return kind != NIL; }
    Kind getKind() const { return kind; }
    std::string kindName() const;

    std::string toString() const;
    float asFloat() const;
    double asDouble() const;
    int32_t asInt() const;
    long long asLongLong() const;
    bool asBool() const;

    size_t size() const;
    void push(const Value& element);
    // The same, moving the element in instead of copying it (a tree built to be stored).
    void push(Value&& element);
    Value& at(size_t index);
    const Value& at(size_t index) const;
    std::vector<std::string> keys() const;
    Value& get(const std::string& key);
    const Value& get(const std::string& key) const;
    Value& operator[](const std::string& key) { return get(key); }
    const Value& operator[](const std::string& key) const { return get(key); }
    // The value comes first, then the key. Returns the stored element (the shared NIL on NIL).
    Value& set(const Value& element, const std::string& key);
    Value& set(Value&& element, const std::string& key);
    void erase(const std::string& key);

    bool operator==(const Value& other) const;
    bool operator!=(const Value& other) const { return !(*this == other); }

    // The XML elements of this value as a property list, every line begun by the indent; the
    // document header and the plist element around it are the caller's.
    std::string toPlist(const std::string& indent = std::string()) const;
    // The same, appended to out.
    void appendPlist(std::string& out, const std::string& indent = std::string()) const;
    // A whole property-list document; anything unreadable gives NIL with a log line.
    static Value fromPlistText(const ByteBuffer& buffer);
    static Value fromPlistFile(const std::string& path);
    // The same, telling whether the file was read, is missing or could not be read (NIL in the last
    // two cases; a file that was read but does not parse is NIL with the status Read).
    static Value fromPlistFile(const std::string& path, ByteBuffer::ReadStatus& status);

private:
    // The elements at the indent followed by depth times two spaces.
    void appendPlistAt(PlistText& out, const std::string& indent, size_t depth) const;
    // push without the NIL test, for a value the caller has just made an ARRAY.
    void append(const Value& element);

    static Value fromPlistDocument(const ByteBuffer& buffer, const std::string& origin);
    static Value fromPlistElement(const tinyxml2::XMLElement* element, const std::string& origin);
    static Value readPlistArray(const tinyxml2::XMLElement* element, const std::string& origin);
    static Value readPlistDict(const tinyxml2::XMLElement* element, const std::string& origin);

    Kind kind = NIL;
    std::unique_ptr<ValueHolder> holder;
};

} // namespace tarn
