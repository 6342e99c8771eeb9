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
    // Claims the data folder (getDataPath of folderName) for this process: a lock on the folder
    // itself, which no file in it can defeat, held until the process ends and dropped by the system
    // however it ends. False only when another running process holds it. Where no lock can be taken
    // at all, the folder is used all the same and unguardedReason says why.
    bool claimDataFolder(const std::string& folderName);
    // Why the last claim could not lock its folder; empty when it could (or none was made).
    const std::string& unguardedReason() const { return unguarded; }
    // Why no file can be kept in the data folder of folderName (getDataPath): something else stands
    // where it should be, or it could not be made. Empty when it is a folder.
    std::string dataFolderTrouble(const std::string& folderName);
    // The process holding the data folder of folderName; 0 when none does or it cannot be told.
    std::uint32_t dataFolderHolder(const std::string& folderName);
    // Brings that process's window to the front of the desktop; false when it cannot be done. A
    // process younger than kWindowComesWithinSeconds that has no window yet is given until then to
    // show one.
    bool bringWindowToFront(std::uint32_t processId);
    static constexpr double kWindowComesWithinSeconds = 30.0;
    static constexpr unsigned kWindowLookMilliseconds = 100;
    // Shows the words in a box of their own until the player closes it; false when no box can be shown.
    bool showMessage(const std::string& title, const std::string& words);
    std::string getPlatformName();
    std::string getDeviceName();
    glm::vec2 getDesktopSize();
    // Milliseconds of a monotonic clock wrapped to 32 bits; only differences mean anything.
    std::int32_t getTimeMs();
    // Makes getTimeMs read `now` at this moment and run on from there; tests use it to cross the wrap.
    void setTimeMsForTesting(std::int32_t now);
    // Hands the link to the desktop's browser; the result is not examined.
    void openUrl(const std::string& url);
    // The platform's online services: this platform has none, so it starts nothing. The program entry
    // calls it only in a build that is not the desktop-portals one, and this build always is; a port
    // with services starts them here.
    void startServices();

private:
    Platform() = default;

    bool fullscreen = true;
    WindowWin* window = nullptr;
    std::uint32_t clockShift = 0;
    std::string unguarded;
};

} // namespace tarn
