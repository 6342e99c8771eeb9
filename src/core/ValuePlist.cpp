// The property-list text of a Value: the writer and the reader.
#include "core/Value.h"

#include "core/ByteBuffer.h"
#include "core/Log.h"

#include <tinyxml2.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace tarn {

namespace {

const char* const kTextOrigin = "(text)";

void appendEscaped(std::string& out, const std::string& text) {
    for (char c : text) {
        if (c == '&') {
            out += "&amp;";
        } else if (c == '<') {
            out += "&lt;";
        } else {
            out += c;
        }
    }
}

void writePlist(const Value& value, const std::string& indent, std::string& out) {
    switch (value.getKind()) {
    case Value::STRING:
        out += indent;
        out += "<string>";
        appendEscaped(out, value.toString());
        out += "</string>\n";
        break;
    case Value::REAL:
        out += indent + "<real>" + value.toString() + "</real>\n";
        break;
    case Value::INTEGER:
        out += indent + "<integer>" + value.toString() + "</integer>\n";
        break;
    case Value::BOOL:
        out += indent + (value.asBool() ? "<true/>\n" : "<false/>\n");
        break;
    case Value::DATE:
        out += indent + "<date/>\n";
        break;
    case Value::DATA:
        out += indent + "<data/>\n";
        break;
    case Value::ARRAY: {
        out += indent + "<array>\n";
        const std::string inner = indent + "  ";
        for (size_t i = 0; i < value.size(); ++i) {
            writePlist(value.at(i), inner, out);
        }
        out += indent + "</array>\n";
        break;
    }
    case Value::DICT: {
        out += indent + "<dict>\n";
        const std::string inner = indent + "  ";
        for (const std::string& key : value.keys()) {
            // An entry with no written form would leave its key without a value, which no reader of
            // property lists accepts: it is left out.
            const Value& element = value.get(key);
            if (element.isNil()) {
                continue;
            }
            out += inner;
            out += "<key>";
            appendEscaped(out, key);
            out += "</key>\n";
            writePlist(element, inner, out);
        }
        out += indent + "</dict>\n";
        break;
    }
    default:
        // NIL (and any kind without a written form) leaves no element at all.
        break;
    }
}

const char* textOf(const tinyxml2::XMLElement* element) {
    const char* text = element->GetText();
    return text ? text : "";
}

} // namespace

std::string Value::toPlist(const std::string& indent) const {
    std::string out;
    writePlist(*this, indent, out);
    return out;
}

Value Value::fromPlistText(const ByteBuffer& buffer) {
    return fromPlistDocument(buffer, kTextOrigin);
}

Value Value::fromPlistFile(const std::string& path) {
    ByteBuffer::ReadStatus status;
    return fromPlistFile(path, status);
}

Value Value::fromPlistFile(const std::string& path, ByteBuffer::ReadStatus& status) {
    ByteBuffer buffer(path, status);
    if (buffer.size == 0) {
        // A file that could not be read has been reported by the read; an empty one is reported here.
        if (status == ByteBuffer::ReadStatus::Read) {
            log("Empty property list: %s", path.c_str());
        }
        return Value();
    }
    return fromPlistDocument(buffer, path);
}

Value Value::fromPlistDocument(const ByteBuffer& buffer, const std::string& origin) {
    if (buffer.size == 0) {
        return Value();
    }
    tinyxml2::XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
    if (document.Parse(reinterpret_cast<const char*>(buffer.data), buffer.size) != tinyxml2::XML_SUCCESS) {
        log("Can't parse property list %s: %s", origin.c_str(), document.ErrorStr());
        return Value();
    }
    const tinyxml2::XMLElement* root = document.FirstChildElement();
    const tinyxml2::XMLElement* body = root ? root->FirstChildElement() : nullptr;
    if (!body) {
        log("No value in property list %s", origin.c_str());
        return Value();
    }
    return fromPlistElement(body, origin);
}

Value Value::fromPlistElement(const tinyxml2::XMLElement* element, const std::string& origin) {
    const char* name = element->Name();
    if (std::strcmp(name, "array") == 0) {
        return readPlistArray(element, origin);
    }
    if (std::strcmp(name, "dict") == 0) {
        return readPlistDict(element, origin);
    }
    if (std::strcmp(name, "string") == 0) {
        return Value(std::string(textOf(element)));
    }
    if (std::strcmp(name, "real") == 0) {
        const char* text = textOf(element);
        char* end = nullptr;
        double number = std::strtod(text, &end);
        if (end == text) {
            log("Property list %s, line %d: <real> without a number: '%s'", origin.c_str(),
                element->GetLineNum(), text);
            return Value(0.0);
        }
        return Value(number);
    }
    if (std::strcmp(name, "integer") == 0) {
        // The writer writes the full 64 bits, so they are read back in full.
        const char* text = textOf(element);
        char* end = nullptr;
        errno = 0;
        long long number = std::strtoll(text, &end, 10);
        if (end == text) {
            log("Property list %s, line %d: <integer> without a number: '%s'", origin.c_str(),
                element->GetLineNum(), text);
            return Value(0LL);
        }
        if (errno == ERANGE) {
            log("Property list %s, line %d: <integer> beyond 64 bits, kept as %lld: '%s'", origin.c_str(),
                element->GetLineNum(), number, text);
        }
        return Value(number);
    }
    if (std::strcmp(name, "true") == 0) {
        return Value(true);
    }
    if (std::strcmp(name, "false") == 0) {
        return Value(false);
    }
    if (std::strcmp(name, "date") != 0 && std::strcmp(name, "data") != 0) {
        log("Property list %s, line %d: unknown element <%s> read as nothing", origin.c_str(),
            element->GetLineNum(), name);
    }
    return Value();
}

Value Value::readPlistArray(const tinyxml2::XMLElement* element, const std::string& origin) {
    Value array(ARRAY);
    for (const tinyxml2::XMLElement* child = element->FirstChildElement(); child;
         child = child->NextSiblingElement()) {
        array.append(fromPlistElement(child, origin));
    }
    return array;
}

Value Value::readPlistDict(const tinyxml2::XMLElement* element, const std::string& origin) {
    Value dict(DICT);
    std::string pendingKey;
    for (const tinyxml2::XMLElement* child = element->FirstChildElement(); child;
         child = child->NextSiblingElement()) {
        if (std::strcmp(child->Name(), "key") == 0) {
            pendingKey = textOf(child);
        } else if (!pendingKey.empty()) {
            // An element read as nothing (a date, data, an unknown element) leaves no entry: kept, it
            // would be written back as a key without a value.
            Value element = fromPlistElement(child, origin);
            if (element.notNil()) {
                dict.set(element, pendingKey);
            }
            pendingKey.clear();
        } else {
            log("Property list %s, line %d: <%s> without a key skipped", origin.c_str(), child->GetLineNum(),
                child->Name());
        }
    }
    return dict;
}

} // namespace tarn
