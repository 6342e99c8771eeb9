#pragma once

#include <mutex>
#include <string>

namespace tarn {

// What the layers below the platform layer know of the platform they run on: the name of the
// application's folder under the per-user data folder, and the platform's names. The platform layer,
// which links above them, hands these down when an application is made the current one, as the window
// hands its handle to the renderer. Until then the folder name is empty (the per-user data folder itself
// is the application's) and so are the names.
class HostInfo {
public:
    // Made on the first call and never destroyed: the at-exit save may still ask.
    static HostInfo& instance();

    void set(const std::string& dataFolderName, const std::string& platformName,
             const std::string& deviceName);
    std::string dataFolderName();
    std::string platformName();
    std::string deviceName();
    // userDataPath of the application's folder name, looked up afresh on every call (the environment
    // names the per-user folder).
    std::string dataFolderPath();

private:
    HostInfo() = default;
    ~HostInfo() = default;
    HostInfo(const HostInfo&) = delete;
    HostInfo& operator=(const HostInfo&) = delete;

    // The analytics worker reads the names while the game thread may hand down new ones.
    std::mutex mutex;
    std::string folderName;
    std::string platform;
    std::string device;
};

// The per-user data folder joined with folderName, created when missing; no trailing separator. With no
// per-user folder, or a path too long for the layer's buffer, the folder name as given (the working
// directory when empty), created too, with a log line.
std::string userDataPath(const std::string& folderName);

} // namespace tarn
