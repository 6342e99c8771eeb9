// The property-list text of a Value: the writer and the reader.
#include "core/Value.h"

#include "core/ByteBuffer.h"
#include "core/Log.h"
#include "core/ValueHolder.h"

#include <tinyxml2.h>

#include <cerrno>
#include <cstdio>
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

void appendIndent(std::string& out, const std::string& indent, size_t depth) {
    out += indent;
    out.append(depth * 2, ' ');
}

template <typename Number> void appendNumber(std::string& out, const char* format, Number number) {
    // "%f" of a large double runs to hundreds of digits: a short one goes through the buffer, a
    // long one is measured first.
    char buffer[64];
    const int length = std::snprintf(buffer, sizeof(buffer), format, number);
    if (length < 0) {
        return;
    }
    if (static_cast<size_t>(length) < sizeof(buffer)) {
        out.append(buffer, static_cast<size_t>(length));
        return;
    }
    const size_t start = out.size();
    out.resize(start + static_cast<size_t>(length) + 1);
    std::snprintf(&out[start], static_cast<size_t>(length) + 1, format, number);
    out.resize(start + static_cast<size_t>(length));
}

const char* textOf(const tinyxml2::XMLElement* element) {
    const char* text = element->GetText();
    return text ? text : "";
}

} // namespace

std::string Value::toPlist(const std::string& indent) const {
    std::string out;
    appendPlist(out, indent);
    return out;
}

void Value::appendPlist(std::string& out, const std::string& indent) const {
    appendPlistAt(out, indent, 0);
}

void Value::appendPlistAt(std::string& out, const std::string& indent, size_t depth) const {
    if (!holder && kind != DATE && kind != DATA && kind != NIL) {
        // A value whose content was moved away writes as its text, which is empty.
        appendIndent(out, indent, depth);
        const char* tag = kind == STRING    ? "string"
                          : kind == REAL    ? "real"
                          : kind == INTEGER ? "integer"
                                            : nullptr;
        if (tag) {
            out += std::string("<") + tag + "></" + tag + ">\n";
        } else if (kind == BOOL) {
            out += "<false/>\n";
        } else if (kind == ARRAY || kind == DICT) {
            const char* container = kind == ARRAY ? "array" : "dict";
            out += std::string("<") + container + ">\n";
            appendIndent(out, indent, depth);
            out += std::string("</") + container + ">\n";
        }
        return;
    }
    switch (kind) {
    case STRING:
        appendIndent(out, indent, depth);
        out += "<string>";
        appendEscaped(out, static_cast<const ConcreteValueHolder<std::string>&>(*holder).content);
        out += "</string>\n";
        break;
    case REAL:
        appendIndent(out, indent, depth);
        out += "<real>";
        appendNumber(out, "%f", static_cast<const ConcreteValueHolder<double>&>(*holder).content);
        out += "</real>\n";
        break;
    case INTEGER:
        appendIndent(out, indent, depth);
        out += "<integer>";
        appendNumber(out, "%lld", static_cast<const ConcreteValueHolder<long long>&>(*holder).content);
        out += "</integer>\n";
        break;
    case BOOL:
        appendIndent(out, indent, depth);
        out += asBool() ? "<true/>\n" : "<false/>\n";
        break;
    case DATE:
        appendIndent(out, indent, depth);
        out += "<date/>\n";
        break;
    case DATA:
        appendIndent(out, indent, depth);
        out += "<data/>\n";
        break;
    case ARRAY:
        appendIndent(out, indent, depth);
        out += "<array>\n";
        for (const Value& element : static_cast<const ConcreteValueHolder<Array>&>(*holder).content) {
            element.appendPlistAt(out, indent, depth + 1);
        }
        appendIndent(out, indent, depth);
        out += "</array>\n";
        break;
    case DICT:
        appendIndent(out, indent, depth);
        out += "<dict>\n";
        for (const auto& [key, element] : static_cast<const ConcreteValueHolder<Dict>&>(*holder).content) {
            // An entry with no written form would leave its key without a value, which no reader of
            // property lists accepts: it is left out.
            if (element.isNil()) {
                continue;
            }
            appendIndent(out, indent, depth + 1);
            out += "<key>";
            appendEscaped(out, key);
            out += "</key>\n";
            element.appendPlistAt(out, indent, depth + 1);
        }
        appendIndent(out, indent, depth);
        out += "</dict>\n";
        break;
    default:
        // NIL (and any kind without a written form) leaves no element at all.
        break;
    }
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

namespace {

bool isDateOrData(const tinyxml2::XMLElement* element) {
    return std::strcmp(element->Name(), "date") == 0 || std::strcmp(element->Name(), "data") == 0;
}

} // namespace

Value Value::readPlistArray(const tinyxml2::XMLElement* element, const std::string& origin) {
    Value array(ARRAY);
    for (const tinyxml2::XMLElement* child = element->FirstChildElement(); child;
         child = child->NextSiblingElement()) {
        if (isDateOrData(child)) {
            log("Property list %s, line %d: <%s> is not kept; read as nothing", origin.c_str(),
                child->GetLineNum(), child->Name());
        }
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
            } else if (isDateOrData(child)) {
                // Their contents are not kept, so a file written back goes without the entry.
                log("Property list %s, line %d: <%s> under key \"%s\" is not kept; the key is dropped",
                    origin.c_str(), child->GetLineNum(), child->Name(), pendingKey.c_str());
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
