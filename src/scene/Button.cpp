/*
 * Shows one named child at a time as the button's look, switched by the pointer, by setup and by
 * enabling or disabling. The looks come from the scene element's children, or are built from a
 * table when there are none. A release on an enabled button changes the look, plays an effect,
 * runs the script and then posts a click event, in that order.
 */
#include "scene/Button.h"

#include "core/EventManager.h"
#include "core/VM.h"
#include "scene/Image.h"
#include "scene/Text.h"
#include "scene/UiDefaults.h"

#include <memory>
#include <typeinfo>

namespace tarn {

namespace {

constexpr unsigned int kRestingColor = 0xA0A0A0A0;
constexpr unsigned int kActiveColor = 0xFFAAD696;
// The labelled looks let the background show through their green.
constexpr unsigned int kLabelledActiveColor = 0xA0AAD696;

struct DefaultLook {
    const char* name;
    unsigned int color;
    unsigned int labelledColor;
    glm::vec2 position;
};

// The name is what showOnlyChild is asked for. In the pressed look the whole child moves by (2,
// 2), label included.
const DefaultLook kDefaultLooks[] = {
    {"default", kRestingColor, kRestingColor, {0.0f, 0.0f}},
    {"active", kActiveColor, kLabelledActiveColor, {0.0f, 0.0f}},
    {"pressed", kActiveColor, kLabelledActiveColor, {2.0f, 2.0f}},
};

} // namespace

Button::Button() {
    stateStop = true;
}

void Button::mouseDown(const glm::vec2&, eButtonName) {
    if (!enabled) {
        return;
    }
    // A button without a "pressed" child falls back to its "active" one.
    if (!showOnlyChild("pressed")) {
        showOnlyChild("active");
    }
}

void Button::mouseUp(const glm::vec2&, eButtonName) {
    // The script or a click listener may remove the button from its scene.
    std::shared_ptr<Node> self = keepAlive();
    if (!enabled) {
        playEffect(UiDefaults::instance().getInactiveClickEffect());
        return;
    }
    // Switched before the script runs, so a look the script brings about is not overwritten here.
    showOnlyChild("active");
    playEffect(UiDefaults::instance().getClickEffect());
    if (!clickScript.empty()) {
        VM::execute(clickScript);
    }
    EventManager::instance().post(new ClickEvent(this));
}

void Button::loadAttributes(const std::map<std::string, Value>& attributes) {
    Node::loadAttributes(attributes);
    for (const auto& attribute : attributes) {
        if (attribute.first == "on_click") {
            clickScript = attribute.second.toString();
        } else if (attribute.first == "text") {
            labelText = attribute.second.toString();
        }
    }
}

void Button::loadChildren(tinyxml2::XMLElement* element) {
    Node::loadChildren(element);
    if (children.empty()) {
        createDefaultStates();
    }
    // Runs after the default looks exist, so it replaces their labels too: with the name "ok" and
    // the text "Play", all three are built with "ok" and then changed to "Play".
    if (!labelText.empty()) {
        for (const std::shared_ptr<Node>& node : findChildrenByType(typeid(Text), true)) {
            dynamic_cast<Text&>(*node).setText(labelText);
        }
    }
}

void Button::onSetup() {
    // Gives looks to a button that reaches setup with no children; labels built here show the
    // name, as labelText is applied only in loadChildren.
    if (children.empty()) {
        createDefaultStates();
    }
    showOnlyChild("default");
    EventManager& events = EventManager::instance();
    events.setCallback(this, typeid(MouseEnterEvent), [this](Event*) { showOnlyChild("active"); });
    events.setCallback(this, typeid(MouseLeaveEvent), [this](Event*) { showOnlyChild("default"); });
}

void Button::onEnabledChanged() {
    showOnlyChild(enabled ? "default" : "disabled");
}

// Reads the size and name as they are now, so both must be set beforehand. Without a name each
// look is a bare image; with one it is a container holding an image and, added after it, a centred
// label.
void Button::createDefaultStates() {
    const glm::vec2 lookSize(size.x, size.y);
    for (const DefaultLook& look : kDefaultLooks) {
        if (name.empty()) {
            auto image = std::make_shared<Image>(lookSize, Color(look.color));
            image->setName(look.name);
            image->setPosition(look.position);
            addChild(image);
            continue;
        }
        auto container = std::make_shared<Node>();
        addChild(container);
        container->setSize(lookSize);
        container->setName(look.name);
        container->setPosition(look.position);
        container->addChild(std::make_shared<Image>(lookSize, Color(look.labelledColor)));
        auto label = std::make_shared<Text>();
        label->setText(name);
        label->setCenterParent(true);
        container->addChild(label);
    }
}

} // namespace tarn
