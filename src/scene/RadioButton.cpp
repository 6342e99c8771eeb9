#include "scene/RadioButton.h"

#include "core/DataSource.h"
#include "core/VM.h"
#include "scene/CheckBox.h"

#include <memory>

namespace tarn {

void RadioButton::loadAttributes(const std::map<std::string, Value>& attributes) {
    Node::loadAttributes(attributes);
    for (const auto& attribute : attributes) {
        if (attribute.first == "on_change") {
            changeScript = attribute.second.toString();
        } else if (attribute.first == "dataSource") {
            setDataSource(attribute.second.toString());
        } else if (attribute.first == "value") {
            value = Value(attribute.second.toString());
        }
    }
}

void RadioButton::loadChildren(tinyxml2::XMLElement* element) {
    Node::loadChildren(element);
    if (children.empty()) {
        setupMinimalistic();
    }
}

void RadioButton::onSetup() {
    if (children.empty()) {
        setupMinimalistic();
    }
    toggle::showLook(*this, "default", selected);
    toggle::followPointer(
        *this, [this] { return selected; },
        [this] {
            if (!selected) {
                select(true);
            }
        });
}

void RadioButton::onEnterStage() {
    Node::onEnterStage();
    DataSourceListener::onEnterStage();
}

void RadioButton::onDataChanged(const Value& newValue) {
    const bool matches = newValue.toString() == value.toString();
    if (matches == selected) {
        return;
    }
    selected = matches;
    updateMarks();
}

void RadioButton::select(bool flag) {
    // The script may remove the button.
    std::shared_ptr<Node> self = keepAlive();
    selected = flag;
    // Only choosing a member names the group's value: a member that lets go has no say in it, and
    // writing its own value then would choose it again. Without a key there is no source of its own.
    if (selected && !dataSourceKey.empty()) {
        resolveSource()->setValue(value);
    }
    updateMarks();
    if (!changeScript.empty()) {
        VM::execute(changeScript);
    }
}

void RadioButton::setSelected(bool flag) {
    if (flag != selected) {
        select(flag);
    }
}

void RadioButton::setupMinimalistic() {
    toggle::createPlainLook(*this);
}

void RadioButton::updateMarks() {
    toggle::showMarks(*this, selected);
}

} // namespace tarn
