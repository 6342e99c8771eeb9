#pragma once

#include <cstdint>

namespace tarn {

class Application;

// Makes the application current, opens the window and runs frames until the application asks to
// exit; returns after its exit hook ran and the window was closed. The application is not freed.
void runApplication(Application* application);

// Seconds between two readings of Platform::getTimeMs, right across the clock's 32-bit wrap.
float elapsedSeconds(std::int32_t previous, std::int32_t now);

} // namespace tarn
