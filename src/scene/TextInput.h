#pragma once

#include "scene/DataSourceListener.h"

#include <map>
#include <memory>
#include <string>

namespace tarn {

class Text;

// A one-line text field. While it is the scene's text-input node it takes typed text and Backspace at
// the end of its content and shows a cursor after the text; every change writes the whole content to
// the data source of its key. It never reads that source: what it shows comes from its "text"
// attribute and from typing. Return (keypad Enter too) runs its "on_submit" script, when it has one.
class TextInput : public virtual Node, public virtual DataSourceListener {
public:
    TextInput();

    // The node's attributes, then "font", "font_size"/"fontSize", "text", "dataSource", "limit" and
    // "on_submit";
    // the font comes from the resource cache, the UI default for a name it cannot load.
    void loadAttributes(const std::map<std::string, Value>& attributes) override;
    // Appends the text node and the hidden cursor.
    void onSetup() override;
    // Binds, then lets the layout centre the text.
    void onEnterStage() override;
    void onTextInputFocus() override;
    void onTextInputBlur() override;
    // Backspace removes the last character and is answered true, and so is Return when it runs the
    // "on_submit" script; every other key false.
    bool keyDown(int key) override;
    // Key releases and presses are not this node's: nothing is posted.
    void keyUp(int key) override;
    // Appends what the font lets through, unless the content would reach the limit.
    void textInput(const std::string& utf8) override;
    void mouseDown(const glm::vec2& point, eButtonName button) override;
    // Takes the focus of the application's current scene.
    void mouseUp(const glm::vec2& point, eButtonName button) override;

    // Puts the cursor after the text, or in the middle of an empty field.
    void updateCursor();

    const std::string& getContent() const;
    int getLimit() const { return limit; }
    void setLimit(int newLimit) { limit = newLimit; }
    const std::string& getSubmitScript() const { return submitScript; }
    const std::shared_ptr<Text>& getTextNode() const { return text; }
    const std::shared_ptr<Node>& getCursor() const { return cursor; }

private:
    // Shows the new content and writes it to the bound source.
    void change(const std::string& content);

    // Children from set-up on; the cursor is made there.
    std::shared_ptr<Text> text;
    std::shared_ptr<Node> cursor;
    // In bytes; 0 or less is no limit. The content stays below it.
    int limit = -1;
    // Run by Return; empty for none.
    std::string submitScript;
};

} // namespace tarn
