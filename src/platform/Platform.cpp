/*
 * Gives the rest of the program one shared object for what the operating system provides: the data
 * folder, the fullscreen state, other processes' windows, message boxes and the clock. The folder
 * methods each build their path through getDataPath, so claiming a folder and asking who holds it
 * agree only when given the same name. The fullscreen flag is kept here and forwarded to the
 * window once one has been set.
 */
#include "platform/Platform.h"

#include "core/HostInfo.h"
#include "core/Log.h"
#include "core/TextEncoding.h"
#include "oslayer/win32.h"
#include "platform/WindowWin.h"

#include <filesystem>
#include <system_error>

namespace tarn {

Platform& Platform::instance() {
    // Allocated and never deleted, so the object can still be used while static objects are being
    // destroyed.
    static Platform* platform = new Platform();
    return *platform;
}

Platform::~Platform() = default;

void Platform::setWindow(WindowWin* newWindow) {
    window = newWindow;
}

void Platform::setFullscreen(bool flag) {
    if (fullscreen == flag) {
        return;
    }
    // The flag is kept even without a window, but setWindow does not apply it later; a new window
    // has to be given its mode by whoever makes it.
    fullscreen = flag;
    if (window) {
        window->setFullscreen(flag);
    }
}

std::string Platform::getDataFolderName() {
    return std::string();
}

std::string Platform::getDataPath(const std::string& folderName) {
    return userDataPath(folderName);
}

bool Platform::claimDataFolder(const std::string& folderName) {
    // Cleared first, so that a reason left by an earlier claim does not outlive a later one that
    // succeeds or is refused.
    unguarded.clear();
    const std::string folder = getDataPath(folderName);
    if (oslayer::holdFolderLock(utf8ToUtf16(folder).c_str())) {
        return true;
    }
    // The error code must be read straight after the failed lock, before another system call can
    // replace it. A sharing violation means another holder; other errors let the game run
    // unlocked.
    if (GetLastError() == ERROR_SHARING_VIOLATION) {
        return false;
    }
    unguarded = oslayer::lastErrorText();
    log("Error: Can't lock the data folder, so nothing keeps a second game from it: %s", unguarded.c_str());
    return true;
}

std::string Platform::dataFolderTrouble(const std::string& folderName) {
    const std::string folder = getDataPath(folderName);
    std::error_code error;
    // The overload with an error code does not throw. A failed query yields a status that is
    // neither a directory nor existing, so it ends in the last message.
    const std::filesystem::file_status found = std::filesystem::status(folder, error);
    if (std::filesystem::is_directory(found)) {
        return std::string();
    }
    if (std::filesystem::exists(found)) {
        return folder + " is a file, not a folder";
    }
    return folder + " could not be made";
}

std::uint32_t Platform::dataFolderHolder(const std::string& folderName) {
    return oslayer::folderLockHolder(utf8ToUtf16(getDataPath(folderName)).c_str());
}

bool Platform::bringWindowToFront(std::uint32_t processId) {
    // A process started at the same moment as this one (a double-click on a launcher) may hold what
    // this one wanted before its window is there: while it is young enough to be still starting, its
    // window is waited for.
    for (;;) {
        if (oslayer::activateProcessWindow(processId)) {
            return true;
        }
        // Only this error is worth another look; a different one ends the wait at once.
        if (GetLastError() != ERROR_INVALID_WINDOW_HANDLE) {
            break;
        }
        const double running = oslayer::processSeconds(processId);
        // A negative age ends the wait too. A process 2 seconds old is looked for during about 28
        // more, with this thread blocked between looks.
        if (running < 0.0 || running >= kWindowComesWithinSeconds) {
            break;
        }
        Sleep(kWindowLookMilliseconds);
    }
    log("Can't bring the window of process %u to the front: %s", static_cast<unsigned>(processId),
        oslayer::lastErrorText());
    return false;
}

bool Platform::showMessage(const std::string& title, const std::string& words) {
    if (MessageBoxA(nullptr, words.c_str(), title.c_str(), MB_OK | MB_ICONINFORMATION) != 0) {
        return true;
    }
    log("Can't show a message box: %s", oslayer::lastErrorText());
    return false;
}

std::string Platform::getPlatformName() {
    return "win";
}

std::string Platform::getDeviceName() {
    return std::string();
}

// The desktop window's rectangle starts at 0,0 on the primary monitor, so its right and bottom
// edges are the width and height.
glm::vec2 Platform::getDesktopSize() {
    RECT desktop{};
    GetWindowRect(GetDesktopWindow(), &desktop);
    return {static_cast<float>(desktop.right), static_cast<float>(desktop.bottom)};
}

std::int32_t Platform::getTimeMs() {
    // A monotonic clock: a step of the wall clock must not turn into a long frame.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(GetTickCount()) + clockShift);
}

void Platform::setTimeMsForTesting(std::int32_t now) {
    // Unsigned arithmetic lets the shift wrap: with the tick count at 1000 and now at 2147483647
    // it is 2147482647, and one millisecond later getTimeMs reads -2147483648.
    clockShift = static_cast<std::uint32_t>(now) - static_cast<std::uint32_t>(GetTickCount());
}

void Platform::openUrl(const std::string& url) {
    ShellExecuteA(nullptr, "open", url.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

void Platform::startServices() {}

} // namespace tarn
