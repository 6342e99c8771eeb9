#pragma once

#include <cstdint>

namespace tarn {

class Application;
class FramePacer;
class MessageHandler;
class WindowWin;

// Makes the application current, opens the window and runs frames until the application asks to
// exit; returns after its exit hook ran and the window was closed. The application is not freed.
void runApplication(Application* application);

// Takes every waiting message: the window procedure gets it, then the run loop's handler.
void pumpMessages(MessageHandler& handler);

// After a frame was presented: waits out what is left of the display's refresh period (nothing when
// presenting waited for the display itself), handling the messages that arrive meanwhile at once so
// that no input waits. Stops early when the application asks to exit.
void waitForNextFrame(FramePacer& pacer, const WindowWin& window, MessageHandler& handler,
                      Application* application);

// Seconds between two readings of Platform::getTimeMs, right across the clock's 32-bit wrap.
float elapsedSeconds(std::int32_t previous, std::int32_t now);

} // namespace tarn
