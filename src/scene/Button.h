#pragma once

#include "core/Event.h"
#include "scene/Node.h"

#include <map>
#include <string>

namespace tinyxml2 {
class XMLElement;
}

namespace tarn {

// The clickable node of every screen. It shows one of its direct children at a time as its look
// ("default", "active", "pressed", "disabled"), follows hover, press, release and enabling, and on a
// release plays the click effect, runs its "on_click" script and posts a ClickEvent. A button with no
// children of its own gets plain coloured looks (labelled with its name when it has one).
class Button : public virtual Node {
public:
    // Posted by a click, with the button as source; listeners run after the button's script.
    class ClickEvent : public Event {
    public:
        using Event::Event;
    };

    // A named state switched on an ancestor stays on the button: its looks are its own business.
    Button();

    // Shows "pressed" (or "active" without one) when enabled. The press stops here: no event is
    // posted and the children get nothing.
    void mouseDown(const glm::vec2& point, eButtonName button) override;
    // The click, wherever the press began; the children get nothing and no event is posted.
    void mouseUp(const glm::vec2& point, eButtonName button) override;
    // The node's attributes, then "on_click" and "text".
    void loadAttributes(const std::map<std::string, Value>& attributes) override;
    // The element's children; plain looks when there are none; the label text into every text node.
    void loadChildren(tinyxml2::XMLElement* element) override;
    // Plain looks when there are still no children, "default" shown, and the hover listeners.
    void onSetup() override;
    // "default" when enabled, "disabled" when not.
    void onEnabledChanged() override;

    // The three plain looks at the button's current size.
    void createDefaultStates();

    const std::string& getClickScript() const { return clickScript; }
    const std::string& getLabelText() const { return labelText; }

private:
    std::string clickScript;
    std::string labelText;
};

} // namespace tarn
