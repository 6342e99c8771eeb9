#pragma once

#include "oslayer/HugePages.h"
#include "oslayer/win32.h"
#include "platform/FramePacer.h"
#include "platform/MessageHandler.h"

#include <cstdint>

namespace tarn {

class Application;
class WindowWin;

// Makes the application current, opens the window and runs frames until the application asks to
// exit; returns after its exit hook ran and the window was closed. The application is not freed.
void runApplication(Application* application);

// Takes every waiting message: the window procedure gets it, then the run loop's handler. Returns
// how many there were, not counting those that cannot change the picture (WM_MOVE).
int pumpMessages(MessageHandler& handler);

// The passes of the run loop. A frame walks and draws the scene only when the window can be seen and
// something in it can have changed since the last one: a message came (input, the window exposed or
// its focus changed), an action runs, an event waits for delivery (a data source changed), an object
// of the scheduler wants every frame or a timer is due, the screen may not show the last picture, or
// the last frame drew something new (what a frame changes may show only in the next). Otherwise the
// loop sleeps until a message arrives or the next timer is due; a hidden or minimised window wakes
// only for messages. After a frame the loop waits for the display's next refresh (FramePacer).
class FrameLoop {
public:
    FrameLoop(WindowWin& window, Application& application);

    // One pass: waits until there is a reason for a frame (no longer than longestWaitMs), takes the
    // messages and runs the frame when one is wanted, then paces. A frame always runs once the
    // application asked to exit.
    void pass(DWORD longestWaitMs = INFINITE);

    // Whether a frame would run now: the window can be seen and something can have changed.
    bool frameWanted();
    // How long the loop may sleep before the next frame is wanted: 0 when one is wanted now, INFINITE
    // when only a message can bring one (nothing due, or the window cannot be seen).
    DWORD millisecondsToSleep();
    // The window is minimised or hidden.
    bool windowUnseen() const;

    // The application asked to exit and a frame has ended since: the loop is over.
    bool isOver() const { return over; }
    // Frames run (each a walk of the scene) and passes that ran none.
    unsigned long getFrames() const { return frames; }
    unsigned long getIdlePasses() const { return idlePasses; }

private:
    // Runs the frame with the time since the previous pass.
    void frame();
    // After a frame: waits out what is left of the display's refresh period, handling the messages
    // that arrive meanwhile at once so that no input waits.
    void waitForNextFrame();
    // The time since the previous pass goes to the scheduler's timers, no frame taking it.
    void passTimeIdle();
    // What a message asked to save (a focus loss stores the running game) goes to the disk before
    // the loop sleeps: a frame's end would write it, but a window nobody sees runs none.
    void writeSavesAskedBetweenFrames();
    // Before the loop sleeps after frames: the process's densely used memory is gathered into huge
    // pages (oslayer/HugePages.h): fewer small pages mapped make each switch of the audio thread into
    // the process cheaper for the machine.
    void gatherMemoryWhileStill();

    WindowWin& window;
    Application& application;
    MessageHandler handler;
    FramePacer pacer;
    std::int32_t previous = 0;
    // Messages taken since the last frame.
    int messagesSinceFrame = 0;
    bool ranFrame = false;
    bool over = false;
    unsigned long frames = 0;
    unsigned long idlePasses = 0;
    // The frame count at the last look at the memory to gather into huge pages.
    unsigned long framesAtGathering = 0;
    oslayer::HugePageGatherer gatherer;
};

// Seconds between two readings of Platform::getTimeMs, right across the clock's 32-bit wrap.
float elapsedSeconds(std::int32_t previous, std::int32_t now);

} // namespace tarn
