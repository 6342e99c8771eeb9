/*
 * Lets the user step a value through a list of options or through the integers, and keeps the
 * shown text, the bound source and the listeners in line with it. Clicks on the arrows reach step,
 * which works out the next option or integer and hands it to setValue; that stores it, refreshes
 * the text, writes the source, runs the script and posts the event. Values arriving from the
 * source take the shorter path through onDataChanged. The options and the selected index are
 * shared by both paths, and the index must stay inside the list whenever it is not empty.
 */
#include "scene/SpinBox.h"

#include "core/DataSource.h"
#include "core/Log.h"
#include "core/VM.h"
#include "scene/Button.h"
#include "scene/Text.h"

#include <tinyxml2.h>

#include <exception>
#include <limits>
#include <memory>
#include <typeinfo>

namespace tarn {

SpinBox::~SpinBox() {
    // Only registrations it made: any removal ends the delivery of the event being delivered.
    for (RegistrationId registration : {downRegistration, upRegistration}) {
        // Zero means the arrow was never wired, as when the element brought its own children. The
        // callbacks capture a bare this, so those that were wired must go before the object does.
        if (registration != 0) {
            EventManager::instance().removeRegistration(registration);
        }
    }
}

void SpinBox::loadAttributes(const std::map<std::string, Value>& attributes) {
    Node::loadAttributes(attributes);
    for (const auto& attribute : attributes) {
        if (attribute.first == "on_change") {
            changeScript = attribute.second.toString();
        } else if (attribute.first == "dataSource") {
            setDataSource(attribute.second.toString());
        }
    }
}

void SpinBox::loadChildren(tinyxml2::XMLElement* element) {
    Node::loadChildren(element);
    if (element) {
        for (const tinyxml2::XMLElement* child = element->FirstChildElement("option"); child;
             child = child->NextSiblingElement("option")) {
            Option option;
            // In document order: "selected" takes the value read so far.
            for (const tinyxml2::XMLAttribute* attribute = child->FirstAttribute(); attribute;
                 attribute = attribute->Next()) {
                const std::string key = attribute->Name();
                if (key == "name") {
                    option.name = attribute->Value();
                } else if (key == "value") {
                    option.value = Value(std::string(attribute->Value()));
                } else if (key == "selected" && Value(std::string(attribute->Value())).asBool()) {
                    // The option is appended only after its attributes are read, so the current
                    // size is the index it will get: 2 for the third option. If several are
                    // marked, the last one wins.
                    selected = static_cast<int>(options.size());
                    value = option.value;
                }
            }
            options.push_back(option);
        }
    }
    // Comes after the options are read, because the default look fills its text from the selected
    // option.
    if (children.empty()) {
        setupMinimalistic();
    }
}

void SpinBox::onSetup() {
    if (children.empty()) {
        setupMinimalistic();
    } else {
        updateText();
    }
}

void SpinBox::onEnterStage() {
    Node::onEnterStage();
    DataSourceListener::onEnterStage();
}

void SpinBox::onDataChanged(const Value& newValue) {
    // Bypassing setValue keeps a delivery from the source from running the script or posting a
    // ChangeEvent.
    value = newValue;
    updateText();
}

void SpinBox::setValue(const Value& newValue) {
    if (value == newValue) {
        return;
    }
    // The script or a change listener may remove the spin box.
    std::shared_ptr<Node> self = keepAlive();
    if (options.empty()) {
        value = newValue;
        // Testing the current selection first keeps it when several options share a value; the
        // search below would jump to the first of them.
        updateText();
    } else if (options[selected].value == newValue) {
        value = newValue;
        updateText();
    } else {
        // Options from the scene file hold strings, so comparing as text lets a number match an
        // option whose value was written as digits.
        const std::string wanted = newValue.toString();
        for (std::size_t index = 0; index < options.size(); ++index) {
            if (options[index].value.toString() == wanted) {
                selected = static_cast<int>(index);
                value = options[index].value;
                updateText();
                break;
            }
        }
    }
    if (!dataSourceKey.empty()) {
        resolveSource()->setValue(value);
    }
    if (!changeScript.empty()) {
        VM::execute(changeScript);
    }
    EventManager::instance().post(new ChangeEvent(this));
}

void SpinBox::setupMinimalistic() {
    const float width = size.x;
    const float height = size.y;

    auto text = std::make_shared<Text>();
    text->setName("text");
    text->setPosition(glm::vec2(width / 2.0f, height / 2.0f));
    text->setAlign(Text::CENTER);
    text->setCenterParent(true);
    addChild(text);
    // Must follow addChild, since updateText finds the text among the children by name.
    updateText();

    auto down = std::make_shared<Button>();
    down->setName("-");
    down->setSize(glm::vec2(height, height));
    down->setPosition(glm::vec2(0.0f, 0.0f));
    addChild(down);

    auto up = std::make_shared<Button>();
    up->setName("+");
    up->setSize(glm::vec2(height, height));
    // For a box 200 wide and 30 high the arrow is a 30 by 30 square at x = 170, flush with the
    // right end.
    up->setPosition(glm::vec2(width - height, 0.0f));
    addChild(up);

    EventManager& events = EventManager::instance();
    downRegistration =
        events.setCallback(down.get(), typeid(Button::ClickEvent), [this](Event*) { stepDown(); });
    upRegistration = events.setCallback(up.get(), typeid(Button::ClickEvent), [this](Event*) { stepUp(); });
}

void SpinBox::updateText() {
    std::shared_ptr<Node> child = findChild("text", false);
    auto* text = dynamic_cast<Text*>(child.get());
    if (!text) {
        return;
    }
    if (options.empty()) {
        text->setText(value.toString());
    } else {
        text->setText(options[selected].name);
    }
}

void SpinBox::stepDown() {
    step(-1);
}

void SpinBox::stepUp() {
    step(1);
}

void SpinBox::step(int offset) {
    // The change's script may remove the spin box.
    std::shared_ptr<Node> self = keepAlive();
    if (!options.empty()) {
        const int next = selected + offset;
        if (next < 0 || next >= static_cast<int>(options.size())) {
            return;
        }
        // Set before setValue, which then finds the wanted value already selected and leaves the
        // index alone.
        selected = next;
        setValue(options[selected].value);
        // setValue returns early when neighbouring options have equal values, yet their names may
        // differ, so the text is refreshed here as well.
        updateText();
        return;
    }
    long long current = 0;
    try {
        // If the conversion throws, current stays 0 and a step up gives 1.
        current = value.asLongLong();
    } catch (const std::exception&) {
        log("SpinBox '%s': \"%s\" is no whole number; stepping from 0", name.c_str(),
            value.toString().c_str());
    }
    // The integers have no bounds of their own, but the type has.
    if ((offset < 0 && current == std::numeric_limits<long long>::min()) ||
        (offset > 0 && current == std::numeric_limits<long long>::max())) {
        return;
    }
    setValue(Value(current + offset));
    updateText();
}

} // namespace tarn
