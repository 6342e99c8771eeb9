#include "platform/RunLoop.h"

#include "core/Application.h"
#include "oslayer/win32.h"
#include "platform/FramePacer.h"
#include "platform/MessageHandler.h"
#include "platform/Platform.h"
#include "platform/WindowWin.h"
#include "render/d3d/RenderD3D.h"
#include "services/UserManager.h"

namespace tarn {

float elapsedSeconds(std::int32_t previous, std::int32_t now) {
    std::uint32_t difference = static_cast<std::uint32_t>(now) - static_cast<std::uint32_t>(previous);
    return static_cast<float>(difference) / 1000.0f;
}

void pumpMessages(MessageHandler& handler) {
    MSG message{};
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
        handler.handle(message);
    }
}

void waitForNextFrame(FramePacer& pacer, const WindowWin& window, MessageHandler& handler,
                      Application* application) {
    Platform& platform = Platform::instance();
    pacer.setRefreshRate(window.getRenderer()->getRefreshRate());
    const std::int32_t presented = platform.getTimeMs();
    const std::int32_t milliseconds = pacer.afterPresent(presented);
    const std::uint32_t start = static_cast<std::uint32_t>(presented);
    for (;;) {
        const std::uint32_t waited = static_cast<std::uint32_t>(platform.getTimeMs()) - start;
        if (milliseconds <= 0 || waited >= static_cast<std::uint32_t>(milliseconds) ||
            application->isExitRequested()) {
            return;
        }
        MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<std::uint32_t>(milliseconds) - waited,
                                  QS_ALLINPUT);
        pumpMessages(handler);
    }
}

void runApplication(Application* application) {
    setApplication(application);
    application->beforeRun();
    // Never freed: the window lives as long as the process.
    auto* window = new WindowWin(application->defaultWindowSize(), application->isFullscreen());
    Platform& platform = Platform::instance();
    platform.setWindow(window);
    application->setup();

    MSG message{};
    PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE);
    std::int32_t previous = platform.getTimeMs();
    MessageHandler handler;
    FramePacer pacer;
    for (;;) {
        std::int32_t now = platform.getTimeMs();
        float dt = elapsedSeconds(previous, now);
        pumpMessages(handler);
        window->stepFrame(dt);
        if (application->isExitRequested()) {
            break;
        }
        previous = now;
        // One frame per display refresh, also where presenting does not wait for the display.
        waitForNextFrame(pacer, *window, handler, application);
    }

    application->onExit();
    // What the exit hook stored reaches the disk now, while everything is alive: the at-exit save
    // runs only when the process ends normally, and while static destruction is under way.
    UserManager::saveAtExit();
    // Minimises the window; it is not destroyed.
    CloseWindow(mainWindowHandle);
    UnregisterClassW(windowClassName, GetModuleHandleW(nullptr));
}

} // namespace tarn
