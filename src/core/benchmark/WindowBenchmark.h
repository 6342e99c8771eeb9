#pragma once

// What the benchmarks that open a window of their own share: an application that asks for a window
// of its design size and sets nothing up, and the draining of the window's messages between frames.

#include "core/Application.h"
#include "oslayer/win32.h"

#include <glm/glm.hpp>

#include <string>
#include <utility>

namespace tarn_benchmark {

class WindowApplication : public tarn::Application {
public:
    WindowApplication(glm::vec2 size, std::string title) : size(size), title(std::move(title)) {}
    glm::vec2 designSize() override { return size; }
    glm::vec2 defaultWindowSize() override { return size; }
    std::string windowTitle() override { return title; }
    void setup() override {}

private:
    glm::vec2 size;
    std::string title;
};

// Dispatches every message that waits, so that the window stays answered while frames are timed.
inline void drainMessages() {
    MSG message{};
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        DispatchMessageW(&message);
    }
}

} // namespace tarn_benchmark
