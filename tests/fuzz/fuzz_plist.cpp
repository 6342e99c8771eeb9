// Feeds arbitrary bytes to the property-list reader, then writes what it read and reads that again:
// whatever the reader gives must survive the writer, apart from what the format cannot hold.
#include "core/ByteBuffer.h"
#include "core/Value.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

// XML turns every CR LF and lone CR of the text into LF when it is read.
std::string withXmlLineEnds(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            out += '\n';
            if (i + 1 < text.size() && text[i + 1] == '\n') {
                ++i;
            }
        } else {
            out += text[i];
        }
    }
    return out;
}

// The value as it comes back from its own text: NIL elements are written as nothing, so they drop
// out of arrays and dictionaries, and line ends are those of XML.
tarn::Value asReadBack(const tarn::Value& value) {
    switch (value.getKind()) {
    case tarn::Value::STRING:
        return tarn::Value(withXmlLineEnds(value.toString()));
    case tarn::Value::ARRAY: {
        tarn::Value array(tarn::Value::ARRAY);
        for (size_t i = 0; i < value.size(); ++i) {
            if (value.at(i).notNil()) {
                array.push(asReadBack(value.at(i)));
            }
        }
        return array;
    }
    case tarn::Value::DICT: {
        tarn::Value dict(tarn::Value::DICT);
        for (const std::string& key : value.keys()) {
            if (value.get(key).notNil()) {
                dict.set(asReadBack(value.get(key)), withXmlLineEnds(key));
            }
        }
        return dict;
    }
    default:
        return value;
    }
}

tarn::Value read(const std::string& text) {
    return tarn::Value::fromPlistText(tarn::ByteBuffer(text.data(), text.size()));
}

std::string write(const tarn::Value& value) {
    return "<plist version=\"1.0\">\n" + value.toPlist() + "</plist>\n";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tarn::Value value = tarn::Value::fromPlistText(tarn::ByteBuffer(data, size));
    (void)value.toString();

    tarn::Value reread = read(write(value));
    if (value.notNil() && write(reread) != write(asReadBack(value))) {
        __builtin_trap();
    }
    return 0;
}
