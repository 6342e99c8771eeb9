#include "platform/RunLoop.h"

#include "actions/ActionManager.h"
#include "core/Application.h"
#include "core/EventManager.h"
#include "core/Scheduler.h"
#include "platform/Platform.h"
#include "platform/WindowWin.h"
#include "render/d3d/RenderD3D.h"
#include "services/UserManager.h"

#include <algorithm>
#include <cmath>

namespace tarn {

float elapsedSeconds(std::int32_t previous, std::int32_t now) {
    std::uint32_t difference = static_cast<std::uint32_t>(now) - static_cast<std::uint32_t>(previous);
    return static_cast<float>(difference) / 1000.0f;
}

int pumpMessages(MessageHandler& handler) {
    int taken = 0;
    MSG message{};
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
        handler.handle(message);
        taken += message.message == WM_MOVE ? 0 : 1;
    }
    return taken;
}

FrameLoop::FrameLoop(WindowWin& window, Application& application)
    : window(window), application(application), previous(Platform::instance().getTimeMs()) {}

bool FrameLoop::windowUnseen() const {
    return IsIconic(mainWindowHandle) || !IsWindowVisible(mainWindowHandle);
}

bool FrameLoop::frameWanted() {
    if (application.isExitRequested()) {
        return true;
    }
    if (windowUnseen()) {
        return false;
    }
    return millisecondsToSleep() == 0;
}

DWORD FrameLoop::millisecondsToSleep() {
    if (application.isExitRequested()) {
        return 0;
    }
    if (windowUnseen()) {
        return INFINITE;
    }
    const d3d::RenderD3D& renderer = *window.getRenderer();
    if (!ranFrame || messagesSinceFrame > 0 || !renderer.showsLastFrame() ||
        ActionManager::instance()->hasActions() || EventManager::instance().hasQueuedEvents()) {
        return 0;
    }
    const float due =
        Scheduler::instance().secondsUntilDue() - elapsedSeconds(previous, Platform::instance().getTimeMs());
    if (!std::isfinite(due)) {
        return INFINITE;
    }
    if (due <= 0.0f) {
        return 0;
    }
    // A timer fires once more than its interval has passed: a millisecond past it.
    return static_cast<DWORD>(std::min(std::ceil(due * 1000.0f) + 1.0f, 86400000.0f));
}

void FrameLoop::pass(DWORD longestWaitMs) {
    Platform& platform = Platform::instance();
    const std::int32_t start = platform.getTimeMs();
    for (;;) {
        messagesSinceFrame += pumpMessages(handler);
        const DWORD sleep = millisecondsToSleep();
        const DWORD waited = static_cast<DWORD>(static_cast<std::uint32_t>(platform.getTimeMs()) -
                                                static_cast<std::uint32_t>(start));
        if (sleep == 0 || (longestWaitMs != INFINITE && waited >= longestWaitMs)) {
            break;
        }
        writeSavesAskedBetweenFrames();
        gatherMemoryWhileStill();
        DWORD timeout = sleep;
        if (longestWaitMs != INFINITE) {
            timeout = std::min(timeout, longestWaitMs - waited);
        }
        MsgWaitForMultipleObjects(0, nullptr, FALSE, timeout, QS_ALLINPUT);
        // Nothing wanted a frame meanwhile: the time slept is the timers' alone, and a frame that
        // input brings next steps on from here, not across the sleep.
        passTimeIdle();
    }
    if (!application.isExitRequested() && (windowUnseen() || millisecondsToSleep() != 0)) {
        passTimeIdle();
        writeSavesAskedBetweenFrames();
        ++idlePasses;
        return;
    }
    frame();
    if (!application.isExitRequested()) {
        waitForNextFrame();
    }
}

void FrameLoop::writeSavesAskedBetweenFrames() {
    if (UserManager* players = UserManager::existing()) {
        players->writePendingSave();
    }
}

void FrameLoop::gatherMemoryWhileStill() {
    // Frames load scenes, pictures and the renderer's buffers, and a change of screen hands free heap
    // pages back (splitting the huge pages around them); once they have come to rest, what they
    // added or split goes into huge pages. The reading and the gathering (a millisecond or so for a
    // look at the memory, some tens for a first gathering of tens of megabytes) run on the gatherer's
    // thread, so the loop pays only a wakeup of it, once after each run of frames; a game resting
    // between moves, or a still level waking for its timers without a frame, pays nothing.
    if (frames == framesAtGathering) {
        return;
    }
    framesAtGathering = frames;
    gatherer.gatherIfSmallPagesGrew();
}

void FrameLoop::passTimeIdle() {
    const std::int32_t now = Platform::instance().getTimeMs();
    Scheduler::instance().idle(elapsedSeconds(previous, now));
    previous = now;
}

void FrameLoop::frame() {
    const std::int32_t now = Platform::instance().getTimeMs();
    const float dt = elapsedSeconds(previous, now);
    previous = now;
    messagesSinceFrame = 0;
    ranFrame = true;
    ++frames;
    window.stepFrame(dt);
    over = application.isExitRequested();
}

void FrameLoop::waitForNextFrame() {
    Platform& platform = Platform::instance();
    d3d::RenderD3D& renderer = *window.getRenderer();
    pacer.setRefreshRate(renderer.getRefreshRate());
    if (!renderer.showsLastFrame()) {
        pacer.presentTook(renderer.getLastPresent().blockedMs, renderer.getLastPresent().processCpuMs);
    }
    const std::int32_t presented = platform.getTimeMs();
    const std::int32_t milliseconds = pacer.afterPresent(presented);
    const std::uint32_t start = static_cast<std::uint32_t>(presented);
    for (;;) {
        const std::uint32_t waited = static_cast<std::uint32_t>(platform.getTimeMs()) - start;
        if (milliseconds <= 0 || waited >= static_cast<std::uint32_t>(milliseconds) ||
            application.isExitRequested()) {
            return;
        }
        MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<std::uint32_t>(milliseconds) - waited,
                                  QS_ALLINPUT);
        messagesSinceFrame += pumpMessages(handler);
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
    FrameLoop loop(*window, *application);
    // The loop ends after the frame in which the application asked to exit.
    while (!loop.isOver()) {
        loop.pass();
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
