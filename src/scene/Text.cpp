#include "scene/Text.h"

#include "core/Log.h"
#include "render/DrawData.h"
#include "render/fonts/Font.h"
#include "scene/ResourceCache.h"
#include "scene/SceneFile.h"
#include "scene/UiDefaults.h"

#include <cstdio>
#include <exception>
#include <string_view>
#include <utility>

namespace tarn {

namespace {

// A whole number of seconds as MM:SS, or HH:MM:SS from one hour on; each field at least two digits.
// A value that holds no number (a word, a list) shows nothing: this runs inside the event delivery,
// where an exception would escape into the frame.
std::string formatTime(const Value& value) {
    int32_t seconds = 0;
    try {
        seconds = value.asInt();
    } catch (const std::exception&) {
        return std::string();
    }
    const int32_t hours = seconds / 3600;
    const int32_t minutes = seconds / 60 % 60;
    char formatted[48];
    if (hours <= 0) {
        std::snprintf(formatted, sizeof(formatted), "%02d:%02d", minutes, seconds % 60);
    } else {
        std::snprintf(formatted, sizeof(formatted), "%02d:%02d:%02d", hours, minutes, seconds % 60);
    }
    return formatted;
}

// The pieces of the text between the separators into pieces, whose strings keep their storage: a
// text laid out again needs no new ones.
void splitInto(std::vector<std::string>& pieces, const std::string& text, char separator) {
    size_t count = 0;
    size_t start = 0;
    for (;;) {
        const size_t found = text.find(separator, start);
        const size_t end = found == std::string::npos ? text.size() : found;
        if (count == pieces.size()) {
            pieces.emplace_back();
        }
        pieces[count++].assign(text, start, end - start);
        if (found == std::string::npos) {
            break;
        }
        start = found + 1;
    }
    pieces.resize(count);
}

// The name of a placeholder "{{name}}" (lower-case letters) that begins at the position, or an empty
// view when none does.
std::string_view placeholderAt(const std::string& text, size_t position) {
    if (text.compare(position, 2, "{{") != 0) {
        return {};
    }
    size_t end = position + 2;
    while (end < text.size() && text[end] >= 'a' && text[end] <= 'z') {
        ++end;
    }
    if (end == position + 2 || text.compare(end, 2, "}}") != 0) {
        return {};
    }
    return std::string_view(text).substr(position + 2, end - position - 2);
}

int countSpaces(const std::string& line) {
    int spaces = 0;
    for (char c : line) {
        spaces += c == ' ' ? 1 : 0;
    }
    return spaces;
}

} // namespace

bool Text::isBuiltShape() const {
    return builtShape.offset == offset && builtShape.displayText == displayText &&
           builtShape.wrapped == wrapped && builtShape.lines == lines && builtShape.align == align &&
           builtShape.width == size.x;
}

void Text::setText(const std::string& newText) {
    replaceText(newText);
    if (onStage) {
        layout();
    }
}

void Text::setFont(std::shared_ptr<Font> newFont) {
    if (newFont != font) {
        font = std::move(newFont);
        geometryStale = true;
    }
}

void Text::replaceText(const std::string& newText) {
    geometryStale = true;
    text = newText;
    displayText = newText;
    // A text that wrapped once is drawn from its lines, and until a wrap replaces them they must be
    // the new text's own: layout passes an empty text by, and a box of no width does not wrap.
    splitInto(lines, newText, '\n');
}

std::string Text::formatValue(const Value& value) const {
    if (textTemplate.empty()) {
        return value.toString();
    }
    const std::string& format =
        !singularTemplate.empty() && value.toString() == "1" ? singularTemplate : textTemplate;
    // Every "{{name}}" from left to right; what is inserted is not searched again.
    std::string result;
    size_t copied = 0;
    size_t position = format.find("{{");
    while (position != std::string::npos) {
        const std::string_view name = placeholderAt(format, position);
        if (name.empty()) {
            position = format.find("{{", position + 1);
            continue;
        }
        result.append(format, copied, position - copied);
        if (name == "text") {
            result += value.toString();
        } else if (name == "time") {
            result += formatTime(value);
        }
        copied = position + name.size() + 4;
        position = format.find("{{", copied);
    }
    result.append(format, copied, std::string::npos);
    return result;
}

void Text::layout() {
    if (!font || text.empty()) {
        return;
    }
    textSize = font->measureText(text);
    const bool alignsHorizontally = parentAlign != HorizontalAlign::None || centerParent;
    const bool alignsVertically = parentVAlign != VerticalAlign::None || centerParent;
    if (fillParent || fixedSize) {
        layoutInParent(glm::vec2(size.x, size.y));
        wrap();
        updateOffsets();
    } else if (!alignsHorizontally && !alignsVertically) {
        updateOffsets();
    } else {
        // The node takes its text's size, so that the parent layout places the text itself.
        if (alignsHorizontally) {
            align = LEFT;
        }
        setSize(glm::vec2(0.0f));
        updateOffsets();
        if (alignsVertically) {
            offset.y += font->base();
        }
        setSize(textSize);
        layoutInParent(textSize);
    }
    if (!isBuiltShape()) {
        geometryStale = true;
    }
}

void Text::updateOffsets() {
    if (!font || text.empty()) {
        return;
    }
    switch (align) {
    case LEFT:
        offset = glm::vec3(0.0f);
        break;
    case RIGHT:
        offset = glm::vec3(size.x - textSize.x, 0.0f, 0.0f);
        break;
    case CENTER:
        offset = glm::vec3((size.x - textSize.x) * 0.5f, 0.0f, 0.0f);
        break;
    case WIDTH:
        break;
    }
}

void Text::wrap() {
    const float width = size.x;
    if (!(width > 0.0f) || !font) {
        return;
    }
    // Word by word (the pieces between single spaces, empty ones too), each joined to the current
    // line when the line with it still fits, else put on a line of its own.
    size_t end = text.find(' ');
    displayText.assign(text, 0, end);
    while (end != std::string::npos) {
        const size_t start = end + 1;
        end = text.find(' ', start);
        const size_t length = (end == std::string::npos ? text.size() : end) - start;
        const size_t before = displayText.size();
        displayText += ' ';
        displayText.append(text, start, length);
        // The glyph fonts measure the last line only, so this is the current line with the word.
        if (!(width >= font->measureText(displayText).x)) {
            displayText[before] = '\n';
        }
    }
    splitInto(lines, displayText, '\n');
    wrapped = true;
}

void Text::loadAttributes(const std::map<std::string, Value>& attributes) {
    Node::loadAttributes(attributes);
    std::string fontName;
    float fontSize = 0.0f;
    std::string newTemplate;
    std::string initialText;
    for (const auto& attribute : attributes) {
        const std::string& key = attribute.first;
        const Value& value = attribute.second;
        float number = 0.0f;
        if (key == "text") {
            initialText = value.toString();
        } else if (key == "template") {
            newTemplate = value.toString();
        } else if (key == "template_one" || key == "templateOne") {
            singularTemplate = value.toString();
        } else if (key == "font") {
            fontName = value.toString();
        } else if (key == "font_size" || key == "fontSize") {
            if (SceneFile::parseNumber(value.toString(), number)) {
                fontSize = number;
            } else {
                log("Text: attribute \"%s\" is not a number: \"%s\" (in %s); ignored", key.c_str(),
                    value.toString().c_str(), SceneFile::current().c_str());
            }
        } else if (key == "align") {
            const std::string name = value.toString();
            if (name == "left") {
                align = LEFT;
            } else if (name == "right") {
                align = RIGHT;
            } else if (name == "center") {
                align = CENTER;
            } else if (name == "width") {
                align = WIDTH;
            }
        } else if (key == "dataSource") {
            setDataSource(value.toString());
        } else if (key == "w" || key == "h") {
            // A value that is no number was already reported by the node's own loader.
            if (SceneFile::parseNumber(value.toString(), number)) {
                setSize(key == "w" ? glm::vec2(number, size.y) : glm::vec2(size.x, number));
            }
            fixedSize = true;
        }
    }
    setFont(ResourceCache::instance().getFont(fontName, fontSize));
    textTemplate = newTemplate;
    setText(initialText);
}

void Text::onSetup() {
    if (!font) {
        // Kept from now on, even when the default is replaced later.
        setFont(UiDefaults::instance().font);
    }
    if (font) {
        font->uploadTextures();
    }
}

void Text::onEnterStage() {
    DataSourceListener::onEnterStage();
    Node::onEnterStage();
    layout();
}

void Text::onDataChanged(const Value& value) {
    std::string shown = formatValue(value);
    if (shown == text) {
        return;
    }
    replaceText(shown);
    if (onStage) {
        layout();
    }
    layoutInParent(glm::vec2(size.x, size.y));
}

void Text::draw() {
    if (!font) {
        return;
    }
    if (!drawData || geometryStale) {
        buildDrawData();
    }
    drawData->draw();
}

void Text::buildDrawData() {
    if (!drawData) {
        drawData = std::make_shared<DrawData>();
    }
    drawData->clear();
    geometryStale = false;
    builtShape.offset = offset;
    builtShape.displayText = displayText;
    builtShape.wrapped = wrapped;
    builtShape.lines = lines;
    builtShape.align = align;
    builtShape.width = size.x;
    if (!wrapped) {
        font->appendDrawData(*drawData, offset, displayText, 0.0f);
        return;
    }
    const float width = size.x;
    float y = font->base();
    for (const std::string& line : lines) {
        const float lineWidth = font->measureText(line).x;
        if (align == WIDTH) {
            // Every line is stretched, the last one too; one without spaces keeps its width.
            const int spaces = countSpaces(line);
            const float spacing = spaces > 0 ? (width - lineWidth) / static_cast<float>(spaces) : 0.0f;
            font->appendDrawData(*drawData, glm::vec3(0.0f, y, 0.0f), line, spacing);
        } else {
            float x = 0.0f;
            if (align == RIGHT) {
                x = width - lineWidth;
            } else if (align == CENTER) {
                x = (width - lineWidth) * 0.5f;
            }
            font->appendDrawData(*drawData, glm::vec3(x, y, 0.0f), line, 0.0f);
        }
        y += font->lineHeight();
    }
}

} // namespace tarn
