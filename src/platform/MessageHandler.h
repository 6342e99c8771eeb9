#pragma once

#include "oslayer/win32.h"

namespace tarn {

// What the run loop does with each message after the window procedure has seen it: keys, typed
// characters, mouse input and the wheel, the Alt+Return fullscreen toggle and close requests become calls on
// the current application.
class MessageHandler {
public:
    void handle(const MSG& message);

private:
    void handleCharacter(WPARAM unit);

    // The first half of a character outside the Basic Multilingual Plane, waiting for its second.
    char16_t pendingHighSurrogate = 0;
};

} // namespace tarn
