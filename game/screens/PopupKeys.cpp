#include "screens/PopupKeys.h"

#include "core/Keys.h"
#include "scene/Button.h"
#include "scene/Node.h"

#include <memory>
#include <utility>

namespace {

// Only into shown children: a hidden pop-up's buttons share names with the shown one's ("Main menu",
// "Got it").
std::shared_ptr<tarn::Button> shownButton(const tarn::Node& node, const std::string& name) {
    for (const std::shared_ptr<tarn::Node>& child : node.getChildren()) {
        if (!child->isVisible()) {
            continue;
        }
        if (child->getName() == name) {
            if (auto button = std::dynamic_pointer_cast<tarn::Button>(child)) {
                return button;
            }
        }
        if (std::shared_ptr<tarn::Button> found = shownButton(*child, name)) {
            return found;
        }
    }
    return nullptr;
}

} // namespace

PopupKeys::PopupKeys(std::vector<Popup> popups) : popups(std::move(popups)) {}

bool PopupKeys::press(tarn::Node& root, const std::string& state, int key) const {
    for (const Popup& popup : popups) {
        if (popup.state != state) {
            continue;
        }
        if (isConfirmKey(key)) {
            return !popup.confirm.empty() && pressShownButton(root, popup.confirm);
        }
        return key == tarn::KEY_ESCAPE && !popup.back.empty() && pressShownButton(root, popup.back);
    }
    return false;
}

bool PopupKeys::isConfirmKey(int key) {
    return key == tarn::KEY_RETURN || key == tarn::KEY_SPACE;
}

bool PopupKeys::pressShownButton(tarn::Node& root, const std::string& name) {
    std::shared_ptr<tarn::Button> button = shownButton(root, name);
    if (!button || !button->isEnabled()) {
        return false;
    }
    // The release of a click: the button ignores where it happened. Its script may replace the
    // screen; the button holds itself for the call.
    button->mouseUp(glm::vec2(0.0f), tarn::BUTTON_LEFT);
    // A click leaves the button lit as under the pointer, until the pointer leaves it. No pointer came
    // with the key: the button rests again, and shows so when its pop-up is opened again.
    if (button->isEnabled()) {
        button->showOnlyChild("default");
    }
    return true;
}
