/*
 * Keeps three names behind one mutex and turns a folder name into a per-user directory. The
 * getters return copies, and dataFolderPath passes the stored folder name to userDataPath, which
 * itself touches no HostInfo state.
 */
#include "core/HostInfo.h"

#include "core/Log.h"
#include "core/TextEncoding.h"
#include "oslayer/win32.h"

namespace tarn {

HostInfo& HostInfo::instance() {
    static HostInfo* info = new HostInfo();
    return *info;
}

void HostInfo::set(const std::string& dataFolderName, const std::string& platformName,
                   const std::string& deviceName) {
    // One lock covers all three, but each getter locks separately, so two getter calls may
    // straddle a set.
    std::lock_guard<std::mutex> lock(mutex);
    folderName = dataFolderName;
    platform = platformName;
    device = deviceName;
}

std::string HostInfo::dataFolderName() {
    std::lock_guard<std::mutex> lock(mutex);
    return folderName;
}

std::string HostInfo::platformName() {
    std::lock_guard<std::mutex> lock(mutex);
    return platform;
}

std::string HostInfo::deviceName() {
    std::lock_guard<std::mutex> lock(mutex);
    return device;
}

std::string HostInfo::dataFolderPath() {
    // The getter has released the mutex before the folder work starts; holding it here would
    // deadlock, as it is not recursive.
    return userDataPath(dataFolderName());
}

std::string userDataPath(const std::string& folderName) {
    WCHAR path[MAX_PATH] = {};
    std::u16string name = utf8ToUtf16(folderName);
    if (SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA, nullptr, 0, path) != S_OK ||
        PathAppendW(path, name.c_str()) == FALSE) {
        // Files still get written somewhere the player can find them.
        log("Error: no per-user data folder (%s); using %s in the working directory",
            oslayer::lastErrorText(), folderName.c_str());
        std::u16string fallback = name.empty() ? u"." : name;
        CreateDirectoryW(fallback.c_str(), nullptr);
        return utf16ToUtf8(fallback);
    }
    // An existing folder counts as success; after other failures the path is still returned.
    if (CreateDirectoryW(path, nullptr) == FALSE && GetLastError() != ERROR_ALREADY_EXISTS) {
        log("Error: Can't create the data folder %s", utf16ToUtf8(path).c_str());
    }
    std::string result = utf16ToUtf8(path);
    // "/a/b//" becomes "/a/b", while a lone "/" stays.
    while (result.size() > 1 && result.back() == '/') {
        result.pop_back();
    }
    return result;
}

} // namespace tarn
