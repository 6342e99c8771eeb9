/*
 * Edits a string that lives in the child text node, not in a copy of its own. Typed bytes pass the
 * font's filter and the limit check, Backspace looks for the start of the last UTF-8 character,
 * and both end in change, which sets the text, moves the cursor and writes to the data source. The
 * cursor exists only from onSetup on, so the code that can run earlier checks for it.
 */
#include "scene/TextInput.h"

#include "core/Application.h"
#include "core/DataSource.h"
#include "core/Log.h"
#include "core/VM.h"
#include "render/fonts/Font.h"
#include "scene/Image.h"
#include "scene/ResourceCache.h"
#include "scene/Scene.h"
#include "scene/SceneFile.h"
#include "scene/Text.h"
#include "scene/UiDefaults.h"

#include <exception>

namespace tarn {

namespace {

constexpr float kCursorWidth = 4.0f;

// UTF-8 continuation bytes have the form 10xxxxxx, 0x80 to 0xBF.
bool isContinuationByte(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

// How many bytes the character that starts with this byte takes; 1 for anything that starts none.
std::size_t sequenceLength(unsigned char byte) {
    if ((byte & 0xE0) == 0xC0) {
        return 2;
    }
    if ((byte & 0xF0) == 0xE0) {
        return 3;
    }
    if ((byte & 0xF8) == 0xF0) {
        return 4;
    }
    return 1;
}

// Where the last character begins: a character of several bytes goes whole, also one cut short; a
// stray continuation byte that belongs to no character goes on its own.
std::size_t lastCharacterStart(const std::string& content) {
    // The content must not be empty, or end - 1 would wrap around; keyDown checks this first.
    const std::size_t end = content.size();
    std::size_t start = end - 1;
    while (start > 0 && isContinuationByte(static_cast<unsigned char>(content[start])) && end - start < 4) {
        --start;
    }
    const unsigned char first = static_cast<unsigned char>(content[start]);
    // For "a" followed by E2 82 AC the walk stops at E2, index 1; its length 3 covers the 3 bytes
    // left, so all of them go. For "a" followed by a lone 0x80 it stops at "a", whose length 1
    // does not cover 2 bytes, so only the last byte goes.
    if (start + 1 < end && sequenceLength(first) >= end - start) {
        return start;
    }
    return end - 1;
}

} // namespace

TextInput::TextInput() : text(std::make_shared<Text>()) {}

void TextInput::loadAttributes(const std::map<std::string, Value>& attributes) {
    Node::loadAttributes(attributes);
    std::string fontName;
    float fontSize = 0.0f;
    for (const auto& attribute : attributes) {
        const std::string& key = attribute.first;
        const Value& value = attribute.second;
        if (key == "font") {
            fontName = value.toString();
        } else if (key == "font_size" || key == "fontSize") {
            float number = 0.0f;
            if (SceneFile::parseNumber(value.toString(), number)) {
                fontSize = number;
            } else {
                log("TextInput: attribute \"%s\" is not a number: \"%s\" (in %s); ignored", key.c_str(),
                    value.toString().c_str(), SceneFile::current().c_str());
            }
        } else if (key == "text") {
            text->setText(value.toString());
        } else if (key == "dataSource") {
            setDataSource(value.toString());
        } else if (key == "on_submit") {
            submitScript = value.toString();
        } else if (key == "limit") {
            try {
                limit = value.asInt();
            } catch (const std::exception&) {
                log("TextInput: attribute \"limit\" is not a whole number: \"%s\" (in %s); ignored",
                    value.toString().c_str(), SceneFile::current().c_str());
            }
        }
    }
    // Name and size arrive as separate attributes, so the font is fetched once both have been
    // read.
    text->setFont(ResourceCache::instance().getFont(fontName, fontSize));
}

void TextInput::onSetup() {
    if (!text->getFont()) {
        // Made in code without attributes: the cursor needs the font's height now.
        text->setFont(UiDefaults::instance().font);
    }
    addChild(text);
    const float height = text->getFont() ? text->getFont()->base() : 0.0f;
    cursor = std::make_shared<Image>(glm::vec2(kCursorWidth, height), Color(0xFFFFFFFF));
    cursor->setVisible(false);
    addChild(cursor);
    updateCursor();
}

void TextInput::onEnterStage() {
    DataSourceListener::onEnterStage();
    Node::onEnterStage();
    // Centring makes Text::layout give the text node the measured size of its string, and
    // updateCursor needs that width to find the end of the text.
    text->setCenterParent(true);
}

void TextInput::onTextInputFocus() {
    if (!cursor) {
        return;
    }
    updateCursor();
    cursor->setVisible(true);
}

void TextInput::onTextInputBlur() {
    if (cursor) {
        cursor->setVisible(false);
    }
}

bool TextInput::keyDown(int key) {
    if (key == KEY_RETURN && !submitScript.empty()) {
        // The script may take the focus away, empty the field or replace the scene.
        std::shared_ptr<Node> self = keepAlive();
        const std::string script = submitScript;
        VM::execute(script);
        return true;
    }
    if (key != KEY_BACKSPACE) {
        return false;
    }
    const std::string& content = getContent();
    if (!content.empty()) {
        // substr makes a separate string, so setText is not handed a reference to the very string
        // it replaces.
        change(content.substr(0, lastCharacterStart(content)));
    }
    // Backspace in an empty field is still consumed, but writes nothing to the data source.
    return true;
}

void TextInput::keyUp(int) {}

void TextInput::textInput(const std::string& utf8) {
    const std::string typed = text->getFont() ? text->getFont()->filterText(utf8) : utf8;
    const std::string candidate = getContent() + typed;
    // Input is taken whole or dropped whole. With a limit of 5, "abc" accepts "d" (4 bytes) but
    // then refuses "e" (5 bytes); a two-byte character counts as two.
    if (limit > 0 && candidate.size() >= static_cast<std::size_t>(limit)) {
        return;
    }
    change(candidate);
}

void TextInput::mouseDown(const glm::vec2&, eButtonName) {}

void TextInput::mouseUp(const glm::vec2&, eButtonName) {
    if (std::shared_ptr<Scene> scene = currentScene()) {
        scene->setTextInput(keepAlive());
    }
}

void TextInput::updateCursor() {
    if (!cursor) {
        return;
    }
    const float cursorHeight = cursor->getSize().y;
    // An empty text needs its own place: Text::layout returns early for it, so the text node may
    // still have the size of the previous string. In a 200 by 40 field a cursor 20 high goes to
    // (100, 10).
    glm::vec2 place(size.x / 2.0f, size.y / 2.0f - cursorHeight / 2.0f);
    if (!getContent().empty()) {
        const glm::vec3& textPosition = text->getPosition();
        const glm::vec3& textAnchor = text->getAnchor();
        const glm::vec3& textSize = text->getSize();
        // Position less anchor is the text's left edge: position 100, anchor 30 and width 60 put
        // the cursor at x 130.
        place = glm::vec2(textPosition.x - textAnchor.x + textSize.x,
                          textPosition.y - textAnchor.y + (textSize.y - cursorHeight) / 2.0f);
    }
    cursor->setPosition(place);
}

const std::string& TextInput::getContent() const {
    return text->getText();
}

void TextInput::change(const std::string& content) {
    text->setText(content);
    // Must follow setText, which on stage lays the text out at once and so gives the size the
    // cursor is placed by.
    updateCursor();
    // Without a key there is no source of its own: the registry's nameless one belongs to nobody.
    if (!dataSourceKey.empty()) {
        resolveSource()->setValue(Value(content));
    }
}

} // namespace tarn
