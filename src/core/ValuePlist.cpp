// The property-list text of a Value: the writer and the reader.
#include "core/Value.h"

#include "core/ByteBuffer.h"
#include "core/Log.h"
#include "core/ValueHolder.h"

#include <tinyxml2.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>
#include <utility>

namespace tarn {

namespace {

const char* const kTextOrigin = "(text)";

const char* textOf(const tinyxml2::XMLElement* element) {
    const char* text = element->GetText();
    return text ? text : "";
}

bool isXmlSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The elements whose text is a value: a string or key of only white space is that white space.
const std::pair<std::string_view, std::string_view> kTextElements[] = {{"<string>", "</string>"},
                                                                       {"<key>", "</key>"}};

// Sections whose text is not markup: a CDATA section is text as written, a comment is no text at all.
const std::pair<std::string_view, std::string_view> kUnparsedSections[] = {{"<![CDATA[", "]]>"},
                                                                           {"<!--", "-->"}};

// Where the section that begins at `at` ends (the last character of its end), when one begins there;
// a section without its end runs to the end of the text.
std::optional<size_t> unparsedSectionEnd(std::string_view text, size_t at) {
    for (const auto& [open, close] : kUnparsedSections) {
        if (text.compare(at, open.size(), open) == 0) {
            const size_t end = text.find(close, at + open.size());
            return end == std::string_view::npos ? text.size() - 1 : end + close.size() - 1;
        }
    }
    return std::nullopt;
}

// tinyxml2 drops a text of nothing but white space, so a string or key of only spaces would read as
// empty, and two different ones (two players' names) as the same. The document comes back with the
// first character of each such text written as a character reference, which makes it a text the
// parser keeps; a line break so written is put back after the closing tag, so that the line numbers
// in log lines stay the file's. What stands inside a CDATA section or a comment is not an element and
// is left as written. Empty when the document holds no such text (nothing is copied).
std::string withBlankTextsKept(std::string_view text) {
    std::string kept;
    size_t copied = 0;
    for (size_t at = text.find('<'); at != std::string_view::npos; at = text.find('<', at + 1)) {
        if (const std::optional<size_t> end = unparsedSectionEnd(text, at)) {
            at = *end;
            continue;
        }
        for (const auto& [open, close] : kTextElements) {
            if (text.compare(at, open.size(), open) != 0) {
                continue;
            }
            const size_t start = at + open.size();
            size_t end = start;
            while (end < text.size() && isXmlSpace(text[end])) {
                ++end;
            }
            if (end == start || text.compare(end, close.size(), close) != 0) {
                break;
            }
            // XML reads "\r\n" and a lone "\r" as one "\n".
            const bool lineBreak = text[start] == '\n' || text[start] == '\r';
            const size_t first = text.compare(start, 2, "\r\n") == 0 ? 2 : 1;
            kept.append(text, copied, start - copied);
            kept += lineBreak ? "&#10;" : text[start] == '\t' ? "&#9;" : "&#32;";
            kept.append(text, start + first, end + close.size() - start - first);
            if (lineBreak) {
                kept += '\n';
            }
            copied = end + close.size();
            at = copied - 1;
            break;
        }
    }
    if (copied != 0) {
        kept.append(text, copied, std::string_view::npos);
    }
    return kept;
}

} // namespace

// The text being written: appended to the caller's string through its own length, so that the many
// short pieces of a document are plain copies into storage that is grown now and then, not a call
// each. The string holds exactly the text again when the writer goes.
class PlistText {
public:
    explicit PlistText(std::string& target) : target(target), length(target.size()) {
        target.resize(std::max(target.capacity(), length + 256));
    }
    ~PlistText() { target.resize(length); }
    PlistText(const PlistText&) = delete;
    PlistText& operator=(const PlistText&) = delete;

    void put(const char* text, size_t count) {
        char* at = room(count);
        std::memcpy(at, text, count);
        length += count;
    }
    void put(const std::string& text) { put(text.data(), text.size()); }
    template <size_t N> void put(const char (&literal)[N]) { put(literal, N - 1); }

    // The text with & and < escaped.
    void putEscaped(const std::string& text) {
        size_t copied = 0;
        for (size_t at = 0; at < text.size(); ++at) {
            const char c = text[at];
            if (c == '&' || c == '<') {
                put(text.data() + copied, at - copied);
                if (c == '&') {
                    put("&amp;");
                } else {
                    put("&lt;");
                }
                copied = at + 1;
            }
        }
        put(text.data() + copied, text.size() - copied);
    }

    void putIndent(const std::string& indent, size_t depth) {
        put(indent);
        const size_t spaces = depth * 2;
        std::memset(room(spaces), ' ', spaces);
        length += spaces;
    }

    void putInteger(long long number) {
        char* at = room(24);
        length = static_cast<size_t>(std::to_chars(at, at + 24, number).ptr - target.data());
    }

    void putReal(double number) {
        // "%f" of a large double runs to hundreds of digits: a short one goes through the buffer, a
        // long one is measured first.
        char buffer[64];
        const int written = std::snprintf(buffer, sizeof(buffer), "%f", number);
        if (written < 0) {
            return;
        }
        const auto count = static_cast<size_t>(written);
        if (count < sizeof(buffer)) {
            put(buffer, count);
            return;
        }
        std::snprintf(room(count + 1), count + 1, "%f", number);
        length += count;
    }

private:
    // Where count more characters go.
    char* room(size_t count) {
        if (target.size() - length < count) {
            target.resize(std::max(target.size() * 2, length + count));
        }
        return &target[length];
    }

    std::string& target;
    size_t length;
};

std::string Value::toPlist(const std::string& indent) const {
    std::string out;
    appendPlist(out, indent);
    return out;
}

void Value::appendPlist(std::string& out, const std::string& indent) const {
    PlistText text(out);
    appendPlistAt(text, indent, 0);
}

void Value::appendPlistAt(PlistText& out, const std::string& indent, size_t depth) const {
    if (!holder && kind != DATE && kind != DATA && kind != NIL) {
        // A value whose content was moved away writes as its text, which is empty.
        out.putIndent(indent, depth);
        switch (kind) {
        case STRING:
            out.put("<string></string>\n");
            break;
        case REAL:
            out.put("<real></real>\n");
            break;
        case INTEGER:
            out.put("<integer></integer>\n");
            break;
        case BOOL:
            out.put("<false/>\n");
            break;
        case ARRAY:
            out.put("<array>\n");
            out.putIndent(indent, depth);
            out.put("</array>\n");
            break;
        case DICT:
            out.put("<dict>\n");
            out.putIndent(indent, depth);
            out.put("</dict>\n");
            break;
        default:
            break;
        }
        return;
    }
    switch (kind) {
    case STRING:
        out.putIndent(indent, depth);
        out.put("<string>");
        out.putEscaped(static_cast<const ConcreteValueHolder<std::string>&>(*holder).content);
        out.put("</string>\n");
        break;
    case REAL:
        out.putIndent(indent, depth);
        out.put("<real>");
        out.putReal(static_cast<const ConcreteValueHolder<double>&>(*holder).content);
        out.put("</real>\n");
        break;
    case INTEGER:
        out.putIndent(indent, depth);
        out.put("<integer>");
        out.putInteger(static_cast<const ConcreteValueHolder<long long>&>(*holder).content);
        out.put("</integer>\n");
        break;
    case BOOL:
        out.putIndent(indent, depth);
        if (asBool()) {
            out.put("<true/>\n");
        } else {
            out.put("<false/>\n");
        }
        break;
    case DATE:
        out.putIndent(indent, depth);
        out.put("<date/>\n");
        break;
    case DATA:
        out.putIndent(indent, depth);
        out.put("<data/>\n");
        break;
    case ARRAY:
        out.putIndent(indent, depth);
        out.put("<array>\n");
        for (const Value& element : static_cast<const ConcreteValueHolder<Array>&>(*holder).content) {
            element.appendPlistAt(out, indent, depth + 1);
        }
        out.putIndent(indent, depth);
        out.put("</array>\n");
        break;
    case DICT:
        out.putIndent(indent, depth);
        out.put("<dict>\n");
        for (const auto& [key, element] : static_cast<const ConcreteValueHolder<Dict>&>(*holder).content) {
            // An entry with no written form would leave its key without a value, which no reader of
            // property lists accepts: it is left out.
            if (element.isNil()) {
                continue;
            }
            out.putIndent(indent, depth + 1);
            out.put("<key>");
            out.putEscaped(key);
            out.put("</key>\n");
            element.appendPlistAt(out, indent, depth + 1);
        }
        out.putIndent(indent, depth);
        out.put("</dict>\n");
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
    const std::string_view given(reinterpret_cast<const char*>(buffer.data), buffer.size);
    const std::string kept = withBlankTextsKept(given);
    const std::string_view text = kept.empty() ? given : std::string_view(kept);
    tinyxml2::XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
    if (document.Parse(text.data(), text.size()) != tinyxml2::XML_SUCCESS) {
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
                dict.set(std::move(element), pendingKey);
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
