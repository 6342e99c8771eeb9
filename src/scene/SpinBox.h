#pragma once

#include "core/Event.h"
#include "core/EventManager.h"
#include "scene/DataSourceListener.h"

#include <map>
#include <string>
#include <vector>

namespace tinyxml2 {
class XMLElement;
}

namespace tarn {

// A data-bound chooser: it steps through the options of its scene element, or without options
// through the integers, one step per click on its "-" and "+" arrows. Every change shows the option's
// name (or the integer) in its "text" child, writes the value to the source of its key, runs
// "on_change" and posts a ChangeEvent. A spin box whose element brings its own children keeps them:
// it only shows its value in their "text" child and changes through setValue and its source.
class SpinBox : public virtual Node, public virtual DataSourceListener {
public:
    // Posted by every change made through setValue, with the spin box as source.
    class ChangeEvent : public Event {
    public:
        using Event::Event;
    };

    struct Option {
        // The text shown.
        std::string name;
        // The "value" attribute as text; NIL without one.
        Value value;
    };

    SpinBox() = default;
    // Stops listening to its arrows, which may outlive it.
    ~SpinBox() override;

    // The node's attributes, then "on_change" and "dataSource".
    void loadAttributes(const std::map<std::string, Value>& attributes) override;
    // The element's children, then its "option" elements, then the plain look when there are no
    // children.
    void loadChildren(tinyxml2::XMLElement* element) override;
    // The plain look for a spin box made in code; otherwise the text is refreshed.
    void onSetup() override;
    // Binds: the source's value becomes the value.
    void onEnterStage() override;
    // Takes the value and shows it; the selected option stays, nothing is written.
    void onDataChanged(const Value& newValue) override;

    // A different value selects the option whose value has the same text (the option's own value is
    // kept); one no option has leaves the selection. Either way the value held is written, scripted
    // and announced.
    void setValue(const Value& newValue);
    const Value& getValue() const { return value; }
    const std::vector<Option>& getOptions() const { return options; }
    // Appends an option after those of the scene file (for a value the file's options do not
    // have); the selection stays where it is.
    void addOption(const Option& option) { options.push_back(option); }
    int getSelected() const { return selected; }
    const std::string& getChangeScript() const { return changeScript; }

    // The text in the middle and the "-" and "+" arrows at the ends, wired to step.
    void setupMinimalistic();
    // The selected option's name, or without options the value's text, into the "text" child.
    void updateText();
    // One option or one integer down or up; the options do not wrap.
    void stepDown();
    void stepUp();

private:
    // Moves the selection by the offset when it stays inside the options, or the integer by it.
    void step(int offset);

    Value value{0};
    std::vector<Option> options;
    int selected = 0;
    std::string changeScript;
    RegistrationId downRegistration = 0;
    RegistrationId upRegistration = 0;
};

} // namespace tarn
