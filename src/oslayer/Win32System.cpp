// System services of the layer: the heap's handling of large blocks, errors, the clock, UTF-8 /
// UTF-16 conversion, the per-user data folder, opening links and folders held locked by the process.

#include "oslayer/OsWindow.h"

#include <SDL.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <malloc.h>
#include <set>
#include <string>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/types.h>
#include <system_error>
#include <unistd.h>

namespace {

// As the Windows heap does, a large block (a decoded picture, a file's bytes, a texture's staging
// copy) is mapped on its own and goes back to the system when it is freed. glibc would otherwise
// raise that threshold to the largest block freed so far, after which such blocks come from the heap
// and stay resident once freed: each picture the loading decodes would keep its memory to the end.
constexpr int kLargeBlockBytes = 128 * 1024;
[[maybe_unused]] const bool largeBlocksMapped = [] {
    mallopt(M_MMAP_THRESHOLD, kLargeBlockBytes);
    mallopt(M_TRIM_THRESHOLD, kLargeBlockBytes);
    return true;
}();

thread_local DWORD lastError = 0;
thread_local std::string lastErrorMessage;

constexpr char32_t kReplacement = 0xFFFD;

// Decodes UTF-8; every malformed sequence, overlong form, surrogate or value past U+10FFFF becomes
// one U+FFFD per offending byte, as Windows does without MB_ERR_INVALID_CHARS.
std::u16string decodeUtf8(const unsigned char* text, size_t length) {
    std::u16string out;
    out.reserve(length);
    size_t i = 0;
    while (i < length) {
        unsigned char lead = text[i];
        char32_t code = kReplacement;
        size_t extra = 0;
        char32_t minimum = 0;
        if (lead < 0x80) {
            code = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            extra = 1;
            minimum = 0x80;
            code = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            extra = 2;
            minimum = 0x800;
            code = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            extra = 3;
            minimum = 0x10000;
            code = lead & 0x07;
        } else {
            extra = 0;
            code = kReplacement;
        }
        bool valid = true;
        if (extra > 0) {
            for (size_t k = 1; valid && k <= extra; ++k) {
                if (i + k >= length || (text[i + k] & 0xC0) != 0x80) {
                    valid = false;
                } else {
                    code = (code << 6) | (text[i + k] & 0x3F);
                }
            }
            if (valid && (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))) {
                valid = false;
            }
        }
        if (!valid) {
            out.push_back(static_cast<char16_t>(kReplacement));
            i += 1;
            continue;
        }
        i += extra + 1;
        if (code >= 0x10000) {
            code -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(code));
        }
    }
    return out;
}

void appendUtf8(std::string& out, char32_t code) {
    if (code < 0x80) {
        out.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (code >> 6)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (code >> 12)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (code >> 18)));
        out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
}

// Encodes UTF-16; a surrogate without its partner becomes U+FFFD.
std::string encodeUtf8(const char16_t* text, size_t length, bool& replaced) {
    std::string out;
    out.reserve(length);
    replaced = false;
    for (size_t i = 0; i < length; ++i) {
        char32_t unit = text[i];
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < length && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            appendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (text[i + 1] - 0xDC00));
            ++i;
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            appendUtf8(out, kReplacement);
            replaced = true;
        } else {
            appendUtf8(out, unit);
        }
    }
    return out;
}

size_t utf16Length(LPCWSTR text) {
    size_t length = 0;
    while (text[length] != 0) {
        ++length;
    }
    return length;
}

// Copies a measured result into the caller's buffer the way both conversions report it.
template <typename Unit, typename Text> int deliver(const Text& result, Unit* output, int outputLength) {
    if (result.size() > static_cast<size_t>(INT32_MAX)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    int size = static_cast<int>(result.size());
    if (outputLength == 0) {
        return size;
    }
    if (output == nullptr || outputLength < size) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(output, result.data(), result.size() * sizeof(Unit));
    return size;
}

std::string localAppDataFolder() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg != nullptr && xdg[0] == '/') {
        return xdg;
    }
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] != '/') {
        return std::string();
    }
    return std::string(home) + "/.local/share";
}

} // namespace

namespace oslayer {

const char* lastErrorText() {
    return lastErrorMessage.c_str();
}

void setErrorText(const std::string& text) {
    lastErrorMessage = text;
}

std::string toUtf8(LPCWSTR text) {
    if (text == nullptr) {
        return std::string();
    }
    bool replaced = false;
    return encodeUtf8(text, utf16Length(text), replaced);
}

std::u16string toUtf16(const char* text) {
    if (text == nullptr) {
        return std::u16string();
    }
    return decodeUtf8(reinterpret_cast<const unsigned char*>(text), std::strlen(text));
}

} // namespace oslayer

DWORD GetLastError() {
    return lastError;
}

void SetLastError(DWORD error) {
    lastError = error;
}

void Sleep(DWORD milliseconds) {
    timespec delay{static_cast<time_t>(milliseconds / 1000),
                   static_cast<long>(milliseconds % 1000) * 1000000L};
    while (nanosleep(&delay, &delay) != 0 && errno == EINTR) {
    }
}

DWORD GetTickCount() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    std::uint64_t ms =
        static_cast<std::uint64_t>(now.tv_sec) * 1000u + static_cast<std::uint64_t>(now.tv_nsec) / 1000000u;
    return static_cast<DWORD>(ms);
}

BOOL QueryPerformanceCounter(LARGE_INTEGER* count) {
    if (count == nullptr) {
        return FALSE;
    }
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    count->QuadPart = static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
    return TRUE;
}

BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency) {
    if (frequency == nullptr) {
        return FALSE;
    }
    frequency->QuadPart = 1000000000;
    return TRUE;
}

HANDLE GetCurrentProcess() {
    // Windows' pseudo-handle of the current process.
    return reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-1));
}

BOOL GetProcessTimes(HANDLE process, FILETIME* creation, FILETIME* exit, FILETIME* kernel, FILETIME* user) {
    if (process != GetCurrentProcess() || creation == nullptr || exit == nullptr || kernel == nullptr ||
        user == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    rusage usage{};
    if (getrusage(RUSAGE_SELF, &usage) != 0) {
        return FALSE;
    }
    const auto toFileTime = [](const timeval& time, FILETIME* out) {
        const std::uint64_t units = static_cast<std::uint64_t>(time.tv_sec) * 10000000u +
                                    static_cast<std::uint64_t>(time.tv_usec) * 10u;
        out->dwLowDateTime = static_cast<DWORD>(units);
        out->dwHighDateTime = static_cast<DWORD>(units >> 32);
    };
    *creation = FILETIME{};
    *exit = FILETIME{};
    toFileTime(usage.ru_stime, kernel);
    toFileTime(usage.ru_utime, user);
    return TRUE;
}

int MultiByteToWideChar(UINT codePage, DWORD, LPCSTR text, int length, LPWSTR output, int outputLength) {
    if (codePage != CP_UTF8 || text == nullptr || length == 0 || length < -1 || outputLength < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // -1: the text ends at its terminator, which is converted too.
    size_t size = length == -1 ? std::strlen(text) + 1 : static_cast<size_t>(length);
    return deliver(decodeUtf8(reinterpret_cast<const unsigned char*>(text), size), output, outputLength);
}

int WideCharToMultiByte(UINT codePage, DWORD, LPCWSTR text, int length, LPSTR output, int outputLength,
                        LPCSTR defaultChar, BOOL* usedDefaultChar) {
    // UTF-8 takes no default character, like its model.
    if (codePage != CP_UTF8 || text == nullptr || length == 0 || length < -1 || outputLength < 0 ||
        defaultChar != nullptr || usedDefaultChar != nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    size_t size = length == -1 ? utf16Length(text) + 1 : static_cast<size_t>(length);
    bool replaced = false;
    return deliver(encodeUtf8(text, size, replaced), output, outputLength);
}

HRESULT SHGetFolderPathW(HWND, int folder, HANDLE, DWORD, LPWSTR path) {
    if ((folder & 0xFF) != CSIDL_LOCAL_APPDATA || path == nullptr) {
        return E_FAIL;
    }
    std::string base = localAppDataFolder();
    if (base.empty()) {
        oslayer::setErrorText("neither XDG_DATA_HOME nor HOME is an absolute path");
        return E_FAIL;
    }
    while (base.size() > 1 && base.back() == '/') {
        base.pop_back();
    }
    // A fresh home may lack ~/.local/share: make every missing level.
    std::error_code error;
    std::filesystem::create_directories(base, error);
    if (error) {
        oslayer::setErrorText("can't create " + base + ": " + error.message());
        return E_FAIL;
    }
    std::u16string wide = oslayer::toUtf16(base.c_str());
    if (wide.size() + 1 > MAX_PATH) {
        oslayer::setErrorText("the folder's path is longer than MAX_PATH: " + base);
        return E_FAIL;
    }
    std::memcpy(path, wide.c_str(), (wide.size() + 1) * sizeof(WCHAR));
    return S_OK;
}

BOOL PathAppendW(LPWSTR path, LPCWSTR more) {
    if (path == nullptr || more == nullptr) {
        return FALSE;
    }
    std::u16string joined(path);
    std::u16string tail(more);
    size_t start = tail.find_first_not_of(u'/');
    tail = start == std::u16string::npos ? std::u16string() : tail.substr(start);
    if (!tail.empty()) {
        if (!joined.empty() && joined.back() != u'/') {
            joined.push_back(u'/');
        }
        joined += tail;
    }
    if (joined.size() + 1 > MAX_PATH) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    std::memcpy(path, joined.c_str(), (joined.size() + 1) * sizeof(WCHAR));
    return TRUE;
}

BOOL CreateDirectoryW(LPCWSTR path, LPSECURITY_ATTRIBUTES) {
    if (path == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Player profiles are private to their owner.
    if (::mkdir(oslayer::toUtf8(path).c_str(), 0700) == 0) {
        return TRUE;
    }
    switch (errno) {
    case EEXIST:
        SetLastError(ERROR_ALREADY_EXISTS);
        break;
    case ENOENT:
    case ENOTDIR:
        SetLastError(ERROR_PATH_NOT_FOUND);
        break;
    default:
        SetLastError(ERROR_ACCESS_DENIED);
        break;
    }
    return FALSE;
}

HINSTANCE ShellExecuteA(HWND, LPCSTR operation, LPCSTR file, LPCSTR, LPCSTR, int) {
    constexpr std::uintptr_t kFileNotFound = 2;
    constexpr std::uintptr_t kSuccess = 42;
    if (file == nullptr || file[0] == '\0' || (operation != nullptr && std::strcmp(operation, "open") != 0)) {
        return reinterpret_cast<HINSTANCE>(kFileNotFound);
    }
    // SDL hands the text to xdg-open as one argument of a direct exec: no shell sees it.
    if (SDL_OpenURL(file) != 0) {
        oslayer::setErrorText(SDL_GetError());
        return reinterpret_cast<HINSTANCE>(kFileNotFound);
    }
    return reinterpret_cast<HINSTANCE>(kSuccess);
}

BOOL oslayer::holdFolderLock(LPCWSTR folder) {
    if (folder == nullptr || folder[0] == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The folders this process holds; their descriptors stay open, and so locked, to its end.
    static auto* held = new std::set<std::string>();
    const std::string name = toUtf8(folder);
    if (held->count(name) != 0) {
        return TRUE;
    }
    // The folder itself, read-only: no file in it, whatever its mode, owner or kind, and no file
    // deleted or put in its place, can take the lock away, and a folder in use cannot be removed.
    // Not inherited: a program started from the game (the desktop's opener of a link) must not keep
    // the lock once the game has ended.
    const int file = ::open(name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (file < 0) {
        setErrorText(name + ": " + std::strerror(errno));
        SetLastError(errno == ENOENT || errno == ENOTDIR ? ERROR_PATH_NOT_FOUND : ERROR_ACCESS_DENIED);
        return FALSE;
    }
    // A lock of the open folder: the system drops it when the last descriptor goes, at the latest
    // when the process ends.
    int locked = 0;
    do {
        locked = ::flock(file, LOCK_EX | LOCK_NB);
    } while (locked != 0 && errno == EINTR);
    if (locked != 0) {
        const int error = errno;
        ::close(file);
        setErrorText(name + ": " + std::strerror(error));
        SetLastError(error == EWOULDBLOCK ? ERROR_SHARING_VIOLATION : ERROR_ACCESS_DENIED);
        return FALSE;
    }
    held->insert(name);
    return TRUE;
}

DWORD oslayer::folderLockHolder(LPCWSTR folder) {
    struct stat found {};
    if (folder == nullptr || ::stat(toUtf8(folder).c_str(), &found) != 0) {
        return 0;
    }
    // The system's table of locks names each lock's process and the device and inode it locks:
    // "1: FLOCK  ADVISORY  WRITE 4242 fe:00:10952947 0 EOF".
    std::FILE* table = std::fopen("/proc/locks", "re");
    if (table == nullptr) {
        return 0;
    }
    DWORD holder = 0;
    char line[256];
    while (holder == 0 && std::fgets(line, sizeof line, table) != nullptr) {
        char kind[16] = {};
        long process = 0;
        unsigned deviceMajor = 0;
        unsigned deviceMinor = 0;
        unsigned long long inode = 0;
        // A lock others wait for is listed with "->" before its kind; it holds nothing.
        if (std::strstr(line, "->") == nullptr &&
            std::sscanf(line, "%*s %15s %*s %*s %ld %x:%x:%llu", kind, &process, &deviceMajor, &deviceMinor,
                        &inode) == 5 &&
            std::strcmp(kind, "FLOCK") == 0 && process > 0 && inode == found.st_ino &&
            deviceMajor == major(found.st_dev) && deviceMinor == minor(found.st_dev)) {
            holder = static_cast<DWORD>(process);
        }
    }
    std::fclose(table);
    return holder;
}

double oslayer::processSeconds(DWORD processId) {
    if (processId == 0) {
        return -1.0;
    }
    // "PID (name) STATE PPID ...": the name may hold spaces and brackets, so the fields are counted
    // from its last bracket; the start, in clock ticks after boot, is the 22nd field.
    const std::string path = "/proc/" + std::to_string(processId) + "/stat";
    std::FILE* file = std::fopen(path.c_str(), "re");
    if (file == nullptr) {
        return -1.0;
    }
    char text[1024] = {};
    const size_t length = std::fread(text, 1, sizeof text - 1, file);
    std::fclose(file);
    text[length] = 0;
    const char* fields = std::strrchr(text, ')');
    char state = 0;
    unsigned long long startTicks = 0;
    if (fields == nullptr ||
        std::sscanf(fields + 1,
                    " %c %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %llu",
                    &state, &startTicks) != 2 ||
        state == 'Z' || state == 'X') {
        return -1.0;
    }
    timespec now{};
    const long ticksPerSecond = ::sysconf(_SC_CLK_TCK);
    if (::clock_gettime(CLOCK_BOOTTIME, &now) != 0 || ticksPerSecond <= 0) {
        return -1.0;
    }
    const double seconds = static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9 -
                           static_cast<double>(startTicks) / static_cast<double>(ticksPerSecond);
    return std::max(0.0, seconds);
}
