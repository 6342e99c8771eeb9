/*
 * Turns window messages into calls on the current application, one message at a time. Key messages
 * go through keyTable, mouse messages carry their client position, and typed characters become
 * UTF-8 text. The state kept between messages is the first half of a surrogate pair, so messages
 * must be handed over in the order they arrived.
 */
#include "platform/MessageHandler.h"

#include "core/Application.h"
#include "core/Keys.h"
#include "core/Log.h"
#include "core/TextEncoding.h"
#include "platform/KeyTable.h"
#include "platform/Platform.h"

namespace tarn {

namespace {

bool isHighSurrogate(WPARAM unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}
bool isLowSurrogate(WPARAM unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// The macros keep the sign of each 16-bit half, so a point left of or above the client area comes
// out negative rather than near 65535.
glm::vec2 clientPoint(LPARAM lParam) {
    return {static_cast<float>(GET_X_LPARAM(lParam)), static_cast<float>(GET_Y_LPARAM(lParam))};
}

// WHEEL_DELTA is 120, so a delta of -120 gives -1 and a fine-grained wheel sending 60 gives 0.5;
// the fraction is kept.
float wheelNotches(WPARAM wParam) {
    return static_cast<float>(GET_WHEEL_DELTA_WPARAM(wParam)) / static_cast<float>(WHEEL_DELTA);
}

} // namespace

void MessageHandler::handle(const MSG& message) {
    Application* application = getApplication();
    if (application == nullptr) {
        return;
    }
    switch (message.message) {
    case WM_CLOSE:
    case WM_QUIT:
        application->requestExit();
        break;
    case WM_KEYDOWN:
        // The bound keeps the index inside the 256 entries. A key without an engine code is still
        // passed on, as 0.
        if (message.wParam <= 255) {
            application->keyDown(keyTable[message.wParam]);
        }
        break;
    case WM_KEYUP:
        if (message.wParam <= 255) {
            application->keyUp(keyTable[message.wParam]);
        }
        break;
    case WM_CHAR:
        handleCharacter(message.wParam);
        break;
    // Releases made while Alt is held arrive here. Toggling on the release flips the mode once,
    // however long the key repeats while down.
    case WM_SYSKEYUP:
        if (message.wParam <= 255 &&
            (keyTable[message.wParam] == KEY_RETURN || keyTable[message.wParam] == KEY_LINEFEED)) {
            Platform& platform = Platform::instance();
            platform.setFullscreen(!platform.isFullscreen());
        }
        break;
    case WM_MOUSEMOVE:
        application->mouseMove(clientPoint(message.lParam), BUTTON_LEFT);
        break;
    case WM_LBUTTONDOWN:
        application->mouseDown(clientPoint(message.lParam), BUTTON_LEFT);
        break;
    case WM_LBUTTONUP:
        application->mouseUp(clientPoint(message.lParam), BUTTON_LEFT);
        break;
    case WM_RBUTTONDOWN:
        application->mouseDown(clientPoint(message.lParam), BUTTON_RIGHT);
        break;
    case WM_RBUTTONUP:
        application->mouseUp(clientPoint(message.lParam), BUTTON_RIGHT);
        break;
    case WM_MOUSEWHEEL:
        // In notches; the content follows the wheel: turned away from the player, it moves down.
        application->scroll({0.0f, wheelNotches(message.wParam)});
        break;
    case WM_MOUSEHWHEEL:
        // Tilted to the right, the view goes right: the content moves left.
        application->scroll({-wheelNotches(message.wParam), 0.0f});
        break;
    default:
        break;
    }
}

void MessageHandler::handleCharacter(WPARAM unit) {
    // The stored half is taken and cleared before any return, so it can pair only with the very
    // next character: a first half followed by 'a' is dropped and 'a' goes through alone.
    char16_t highSurrogate = pendingHighSurrogate;
    pendingHighSurrogate = 0;
    // Backspace, tab, line feed, return and escape also produce characters, but they are not text
    // to insert.
    if (unit == 8 || unit == 9 || unit == 10 || unit == 13 || unit == 27) {
        return;
    }
    if (isHighSurrogate(unit)) {
        pendingHighSurrogate = static_cast<char16_t>(unit);
        return;
    }
    std::u16string character;
    if (isLowSurrogate(unit)) {
        // A character outside the Basic Multilingual Plane comes in two halves; only the pair is one
        // character. A second half without its first is no character at all.
        if (highSurrogate == 0) {
            return;
        }
        character.push_back(highSurrogate);
    }
    character.push_back(static_cast<char16_t>(unit));
    std::string text = utf16ToUtf8(character);
    log("WM_CHAR %s", text.c_str());
    getApplication()->textInput(text);
}

} // namespace tarn
