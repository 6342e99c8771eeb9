#pragma once

#include "scene/DataSourceListener.h"

#include <map>
#include <string>

namespace tinyxml2 {
class XMLElement;
}

namespace tarn {

// One member of a group of radio buttons: every member is bound to the same key and stands for its
// own "value". A member is selected while the text of the source's value is the text of its own. A
// click on an unselected member writes its value; the change then deselects the others when it is
// delivered. Its look follows the pointer like a check box's, with "mark" while selected and
// "off_mark" while not.
class RadioButton : public virtual Node, public virtual DataSourceListener {
public:
    RadioButton() = default;

    // The node's attributes, then "on_change", "dataSource" and "value" (kept as text).
    void loadAttributes(const std::map<std::string, Value>& attributes) override;
    // The element's children, or the plain look when it brings none.
    void loadChildren(tinyxml2::XMLElement* element) override;
    // The plain look when there are still no children, "default" shown, the pointer listeners.
    void onSetup() override;
    // Binds: a source that holds this member's value selects it.
    void onEnterStage() override;
    // Selected exactly when the texts of the value and of the member's own value agree; nothing is
    // written and no script runs.
    void onDataChanged(const Value& value) override;

    // Sets the state and runs "on_change"; selecting also writes the member's value to the source.
    void select(bool value);
    // select, when the state differs.
    void setSelected(bool value);
    // Replaces the value the member stands for; nothing else changes.
    void setValue(const Value& newValue) { value = newValue; }

    bool isSelected() const { return selected; }
    const Value& getValue() const { return value; }
    const std::string& getChangeScript() const { return changeScript; }

    // Plain rectangles at the current size: the three looks and a white mark.
    void setupMinimalistic();
    // "mark" while selected, "off_mark" while not.
    void updateMarks();

private:
    Value value;
    bool selected = false;
    std::string changeScript;
};

} // namespace tarn
