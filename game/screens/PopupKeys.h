#pragma once

#include <string>
#include <vector>

namespace tarn {
class Node;
}

// The keyboard on a screen's pop-ups: in each state that shows one, Return (keypad Enter too) and
// Space press its primary button and Escape its way back, as a click on them would. A screen lists
// its pop-ups by state with the names of those buttons.
class PopupKeys {
public:
    struct Popup {
        std::string state;
        // The button Return and Space press; empty when the pop-up has none.
        std::string confirm;
        // The button Escape presses; empty when the screen's own Escape goes back.
        std::string back;
    };

    explicit PopupKeys(std::vector<Popup> popups);

    // Presses the button the key asks for in the pop-up of that state, on the screen under root.
    // False, with nothing pressed, when the state has no pop-up here, the key is not one of the
    // three, or the button is not shown or not enabled.
    bool press(tarn::Node& root, const std::string& state, int key) const;

    // Return or Space: the keys that press a pop-up's primary button.
    static bool isConfirmKey(int key);

    // The named button among the shown nodes under root (each of its ancestors up to root shown), as
    // a click on it: its effect, script and click event; it is left in its resting look, since no
    // pointer is over it. False when there is none or it is not enabled.
    static bool pressShownButton(tarn::Node& root, const std::string& name);

private:
    std::vector<Popup> popups;
};
