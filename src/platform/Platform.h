#pragma once

#include <glm/vec2.hpp>

#include <cstdint>
#include <string>

namespace tarn {

class WindowWin;

// The platform singleton: the per-user data folder, the platform's names, the desktop size, the
// frame clock, the fullscreen switch and web links.
class Platform {
public:
    static Platform& instance();
    virtual ~Platform();

    // Stores the window; the run loop calls it once.
    void setWindow(WindowWin* window);
    // The window the run loop stored; null before it ran.
    WindowWin* getWindow() const { return window; }
    // Switches the window when the flag changes and a window is set.
    void setFullscreen(bool flag);
    bool isFullscreen() const { return fullscreen; }

    // Empty on this platform: the application names its own folder.
    std::string getDataFolderName();
    // The per-user data folder joined with folderName, created when missing; no trailing separator.
    std::string getDataPath(const std::string& folderName);
    // Claims the data folder (getDataPath of folderName) for this process: a lock on the file
    // "game.lock" in it, held until the process ends and dropped by the system however it ends.
    // False only when another running process holds it. A lock that cannot be taken for another
    // reason (a folder that cannot be written) is logged, and the folder is used all the same.
    bool claimDataFolder(const std::string& folderName);
    std::string getPlatformName();
    std::string getDeviceName();
    glm::vec2 getDesktopSize();
    // Milliseconds of a monotonic clock wrapped to 32 bits; only differences mean anything.
    std::int32_t getTimeMs();
    // Makes getTimeMs read `now` at this moment and run on from there; tests use it to cross the wrap.
    void setTimeMsForTesting(std::int32_t now);
    // Hands the link to the desktop's browser; the result is not examined.
    void openUrl(const std::string& url);
    // Nothing to start on this platform.
    void startServices();

private:
    Platform() = default;

    bool fullscreen = true;
    WindowWin* window = nullptr;
    std::uint32_t clockShift = 0;
};

} // namespace tarn
