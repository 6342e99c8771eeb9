/*
 * Keeps a yes/no state in step with a data source, a script and the child nodes that draw it.
 * Pointer releases and source changes both end in setChecked, the one place that assigns the
 * state. The toggle functions store no state: they get it as an argument or ask for it through a
 * callback, so another widget can use them too. Children must exist before a look is shown, which
 * onSetup ensures.
 */
#include "scene/CheckBox.h"

#include "core/DataSource.h"
#include "core/EventManager.h"
#include "core/Log.h"
#include "core/VM.h"
#include "scene/Image.h"

#include <exception>
#include <memory>
#include <typeinfo>
#include <utility>

namespace tarn {

namespace toggle {

// Sizes are taken from the widget once, at the call. The mark is 8 units smaller and shifted by 4,
// leaving an even border: a 40 by 40 widget gets a 32 by 32 mark at (4, 4).
void createPlainLook(Node& widget) {
    const glm::vec2 size(widget.getSize());
    const struct {
        const char* name;
        glm::vec2 size;
        unsigned int color;
        glm::vec2 position;
    } looks[] = {
        {"default", size, 0xA0A0A0A0, {0.0f, 0.0f}},
        {"active", size, 0xFFAAD696, {0.0f, 0.0f}},
        {"pressed", size, 0xFFAAD696, {2.0f, 2.0f}},
        {"mark", size - glm::vec2(8.0f), 0xFFFFFFFF, {4.0f, 4.0f}},
    };
    for (const auto& look : looks) {
        auto image = std::make_shared<Image>(look.size, Color(look.color));
        image->setName(look.name);
        image->setPosition(look.position);
        widget.addChild(image);
    }
}

void showLook(Node& widget, const std::string& look, bool state) {
    widget.showOnlyChild(look);
    // Showing a look hid the marks with every other child.
    showMarks(widget, state);
}

// Either mark may be missing; the one that exists is still switched.
void showMarks(Node& widget, bool state) {
    if (std::shared_ptr<Node> mark = widget.findChild("mark", false)) {
        mark->setVisible(state);
    }
    if (std::shared_ptr<Node> offMark = widget.findChild("off_mark", false)) {
        offMark->setVisible(!state);
    }
}

void followPointer(Node& widget, std::function<bool()> state, std::function<void()> click) {
    EventManager& events = EventManager::instance();
    Node* self = &widget;
    events.setCallback(self, typeid(MouseDownEvent), [self, state](Event*) {
        // Without a "pressed" child the press falls back to "active". Both calls hide the marks,
        // so they are put back afterwards.
        if (!self->showOnlyChild("pressed")) {
            self->showOnlyChild("active");
        }
        showMarks(*self, state());
    });
    events.setCallback(self, typeid(MouseUpEvent), [self, state, click = std::move(click)](Event*) {
        // Runs before the state is asked for, so the marks drawn next already show the flipped
        // state.
        click();
        showLook(*self, "active", state());
    });
    events.setCallback(self, typeid(MouseEnterEvent),
                       [self, state](Event*) { showLook(*self, "active", state()); });
    events.setCallback(self, typeid(MouseLeaveEvent),
                       [self, state](Event*) { showLook(*self, "default", state()); });
}

} // namespace toggle

CheckBox::CheckBox() {
    stateStop = true;
}

void CheckBox::loadAttributes(const std::map<std::string, Value>& attributes) {
    Node::loadAttributes(attributes);
    for (const auto& attribute : attributes) {
        if (attribute.first == "on_change") {
            changeScript = attribute.second.toString();
        } else if (attribute.first == "dataSource") {
            // Off stage this only stores the key; on stage it binds at once and can reach
            // setChecked through onDataChanged.
            setDataSource(attribute.second.toString());
        }
    }
}

void CheckBox::loadChildren(tinyxml2::XMLElement* element) {
    Node::loadChildren(element);
    if (children.empty()) {
        setupMinimalistic();
    }
}

void CheckBox::onSetup() {
    // Covers a box that did not go through loadChildren.
    if (children.empty()) {
        setupMinimalistic();
    }
    toggle::showLook(*this, "default", checked);
    toggle::followPointer(
        *this, [this] { return checked; }, [this] { setChecked(!checked); });
}

void CheckBox::onEnterStage() {
    Node::onEnterStage();
    // Reports the source's value at once, so entering the stage can already run the script and
    // post a ChangeEvent.
    DataSourceListener::onEnterStage();
}

void CheckBox::onDataChanged(const Value& value) {
    bool flag = false;
    try {
        flag = value.asBool();
    } catch (const std::exception&) {
        // A list or a dictionary is no flag; this runs inside the event delivery.
        log("CheckBox '%s': the value of \"%s\" is no flag; ignored", name.c_str(), dataSourceKey.c_str());
        return;
    }
    setChecked(flag);
}

void CheckBox::setChecked(bool value) {
    // Also ends the echo of the box's own write: a click writes true, and true coming back finds
    // checked already true.
    if (value == checked) {
        return;
    }
    // The script or a change listener may remove the check box.
    std::shared_ptr<Node> self = keepAlive();
    // Assigned before the write, the script and the event, so that all of them meet the new state.
    checked = value;
    // Without a key there is no source of its own: the registry's nameless one belongs to nobody.
    if (!dataSourceKey.empty()) {
        resolveSource()->setValue(Value(checked));
    }
    // Only the marks change; the look set by the pointer stays.
    updateMarks();
    if (!changeScript.empty()) {
        VM::execute(changeScript);
    }
    EventManager::instance().post(new ChangeEvent(this));
}

void CheckBox::setupMinimalistic() {
    toggle::createPlainLook(*this);
}

void CheckBox::updateMarks() {
    toggle::showMarks(*this, checked);
}

} // namespace tarn
