#pragma once

#include "core/Event.h"
#include "scene/DataSourceListener.h"

#include <functional>
#include <map>
#include <string>

namespace tinyxml2 {
class XMLElement;
}

namespace tarn {

// A data-bound switch. A click (a release over it) flips it; a change of the bound source to another
// boolean sets it. Either way the new state is written to the source, the "on_change" script runs
// and a ChangeEvent is posted. Its look is its children: "default", "active" and "pressed" follow the
// pointer like a button's looks, "mark" shows while checked and "off_mark" while not.
class CheckBox : public virtual Node, public virtual DataSourceListener {
public:
    // Posted by every change of the state, with the check box as source.
    class ChangeEvent : public Event {
    public:
        using Event::Event;
    };

    // A named state switched on an ancestor stops at the check box: its children are its look.
    CheckBox();

    // The node's attributes, then "on_change" and "dataSource".
    void loadAttributes(const std::map<std::string, Value>& attributes) override;
    // The element's children, or the plain look when it brings none.
    void loadChildren(tinyxml2::XMLElement* element) override;
    // The plain look when there are still no children, "default" shown, the pointer listeners.
    void onSetup() override;
    // Binds: a source that holds true checks the box.
    void onEnterStage() override;
    // Sets the state to the value read as a flag.
    void onDataChanged(const Value& value) override;

    // Only a different state changes anything: it is written, shown, scripted and announced.
    void setChecked(bool value);
    bool isChecked() const { return checked; }
    const std::string& getChangeScript() const { return changeScript; }

    // Plain rectangles at the current size: the three looks and a white mark.
    void setupMinimalistic();
    // "mark" while checked, "off_mark" while not.
    void updateMarks();

private:
    bool checked = false;
    std::string changeScript;
};

// What the check box and the radio button share: their plain look, their marks and how their look
// follows the pointer.
namespace toggle {

// Appends "default", "active", "pressed" and "mark" as plain rectangles at the widget's size.
void createPlainLook(Node& widget);
// Shows the one direct child of that name (hiding every other), then the marks of the state.
void showLook(Node& widget, const std::string& look, bool state);
void showMarks(Node& widget, bool state);
// The look follows presses, enters and leaves; a release calls click first. The state is asked for
// anew each time the look is shown.
void followPointer(Node& widget, std::function<bool()> state, std::function<void()> click);

} // namespace toggle

} // namespace tarn
