#include "scene/Text.h"

#include "core/Log.h"
#include "core/ResourceCache.h"
#include "core/StringUtils.h"
#include "render/DrawData.h"
#include "render/fonts/Font.h"
#include "scene/SceneFile.h"
#include "scene/UiDefaults.h"

#include <cstdio>
#include <exception>
#include <regex>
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

int countSpaces(const std::string& line) {
    int spaces = 0;
    for (char c : line) {
        spaces += c == ' ' ? 1 : 0;
    }
    return spaces;
}

} // namespace

bool Text::Shape::operator==(const Shape& other) const {
    return offset == other.offset && displayText == other.displayText && wrapped == other.wrapped &&
           lines == other.lines && align == other.align && width == other.width;
}

Text::Shape Text::shape() const {
    return Shape{offset, displayText, wrapped, lines, align, size.x};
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
        drawData.reset();
    }
}

void Text::replaceText(const std::string& newText) {
    drawData.reset();
    text = newText;
    displayText = newText;
    // A text that wrapped once is drawn from its lines, and until a wrap replaces them they must be
    // the new text's own: layout passes an empty text by, and a box of no width does not wrap.
    lines = split(newText, "\n");
}

std::string Text::formatValue(const Value& value) const {
    if (textTemplate.empty()) {
        return value.toString();
    }
    const std::string& format =
        !singularTemplate.empty() && value.toString() == "1" ? singularTemplate : textTemplate;
    static const std::regex placeholder("\\{\\{([a-z]+)\\}\\}", std::regex::ECMAScript);
    std::string result;
    auto rest = format.cbegin();
    for (std::sregex_iterator match(format.cbegin(), format.cend(), placeholder), end; match != end;
         ++match) {
        result.append(rest, (*match)[0].first);
        const std::string name = (*match)[1].str();
        if (name == "text") {
            result += value.toString();
        } else if (name == "time") {
            result += formatTime(value);
        }
        rest = (*match)[0].second;
    }
    result.append(rest, format.cend());
    return result;
}

void Text::layout() {
    if (!font || text.empty()) {
        return;
    }
    const Shape before = shape();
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
    if (!(shape() == before)) {
        drawData.reset();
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
    const std::vector<std::string> words = split(text, " ");
    displayText = words.front();
    for (size_t i = 1; i < words.size(); ++i) {
        // The glyph fonts measure the last line only, so this is the current line with the word.
        const std::string candidate = displayText + " " + words[i];
        if (width >= font->measureText(candidate).x) {
            displayText = candidate;
        } else {
            displayText += "\n" + words[i];
        }
    }
    lines = split(displayText, "\n");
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
    replaceText(formatValue(value));
    if (onStage) {
        layout();
    }
    layoutInParent(glm::vec2(size.x, size.y));
}

void Text::draw() {
    if (!font) {
        return;
    }
    if (!drawData) {
        drawData = buildDrawData();
    }
    drawData->draw();
}

std::shared_ptr<DrawData> Text::buildDrawData() {
    if (!wrapped) {
        std::shared_ptr<DrawData> built = font->makeDrawData(offset, displayText, 0.0f);
        return built ? built : std::make_shared<DrawData>();
    }
    std::shared_ptr<DrawData> built;
    const float width = size.x;
    float y = font->base();
    for (const std::string& line : lines) {
        const float lineWidth = font->measureText(line).x;
        std::shared_ptr<DrawData> part;
        if (align == WIDTH) {
            // Every line is stretched, the last one too; one without spaces keeps its width.
            const int spaces = countSpaces(line);
            const float spacing = spaces > 0 ? (width - lineWidth) / static_cast<float>(spaces) : 0.0f;
            part = font->makeDrawData(glm::vec3(0.0f, y, 0.0f), line, spacing);
        } else {
            float x = 0.0f;
            if (align == RIGHT) {
                x = width - lineWidth;
            } else if (align == CENTER) {
                x = (width - lineWidth) * 0.5f;
            }
            part = font->makeDrawData(glm::vec3(x, y, 0.0f), line, 0.0f);
        }
        if (!built) {
            built = part;
        } else if (part) {
            built->append(*part);
        }
        y += font->lineHeight();
    }
    return built ? built : std::make_shared<DrawData>();
}

} // namespace tarn
