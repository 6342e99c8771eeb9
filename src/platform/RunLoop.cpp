#include "platform/RunLoop.h"

#include "core/Application.h"
#include "oslayer/win32.h"
#include "platform/MessageHandler.h"
#include "platform/Platform.h"
#include "platform/WindowWin.h"
#include "services/UserManager.h"

namespace tarn {

float elapsedSeconds(std::int32_t previous, std::int32_t now) {
    std::uint32_t difference = static_cast<std::uint32_t>(now) - static_cast<std::uint32_t>(previous);
    return static_cast<float>(difference) / 1000.0f;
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
    for (;;) {
        std::int32_t now = platform.getTimeMs();
        float dt = elapsedSeconds(previous, now);
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
            handler.handle(message);
        }
        window->stepFrame(dt);
        if (application->isExitRequested()) {
            break;
        }
        previous = now;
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
