#include "core/ByteBuffer.h"

#include "core/Log.h"
#include "oslayer/Signals.h"

#define ZLIB_CONST
#include <zlib.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace tarn {

namespace {

constexpr uint32_t kFirstCapacity = 256;
constexpr uint32_t kInflateChunk = 0x50000;
// A gzip wrapper only, with a 32 KB window.
constexpr int kGzipWindowBits = 31;

unsigned char* allocate(uint32_t n) {
    return n ? static_cast<unsigned char*>(std::malloc(n)) : nullptr;
}

// Reads exactly n bytes unless the file ends or fails first; returns the count read. error is the
// failure's errno, or 0 when the file ended early or all was read.
size_t readFully(int fd, unsigned char* into, size_t n, int& error) {
    size_t done = 0;
    error = 0;
    while (done < n) {
        ssize_t got = ::read(fd, into + done, n - done);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            error = errno;
            break;
        }
        if (got == 0) {
            break;
        }
        done += static_cast<size_t>(got);
    }
    return done;
}

bool writeFully(int fd, const unsigned char* from, size_t n) {
    size_t done = 0;
    while (done < n) {
        ssize_t put = ::write(fd, from + done, n - done);
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put <= 0) {
            if (put == 0) {
                errno = EIO;
            }
            return false;
        }
        done += static_cast<size_t>(put);
    }
    return true;
}

std::string folderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

// A write beyond the process's file-size limit raises SIGXFSZ, whose default action ends the process:
// with it ignored the write fails with EFBIG and is reported like a full disk. A handler that the
// program installed itself is left alone.
// Checked at every write, so that a disposition set back to the default later is caught too.
void ignoreFileSizeSignal() {
    oslayer::replaceDefaultSignalAction(SIGXFSZ, SIG_IGN);
}

// Makes the rename itself durable; a folder that cannot be synced changes nothing for the caller.
void syncFolder(const std::string& folder) {
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

ByteBuffer::ByteBuffer(size_t n) {
    // calloc rather than malloc and a fill: a large block comes from pages the system hands out
    // zeroed, and calloc then writes none of them, so only the pages the owner writes are ever
    // touched (a font's glyph atlas is written only where its glyphs are).
    reserveExactly(n, Fill::Zeroed);
}

ByteBuffer::ByteBuffer(const void* bytes, size_t n) {
    if (reserveExactly(n)) {
        std::memcpy(data, bytes, size);
    }
}

ByteBuffer::ByteBuffer(const char* path) {
    readFile(path ? path : "");
}

ByteBuffer::ByteBuffer(const std::string& path) {
    readFile(path.c_str());
}

ByteBuffer::ByteBuffer(const std::string& path, ReadStatus& status) {
    status = readFile(path.c_str());
}

ByteBuffer::ByteBuffer(const ByteBuffer& other) : ByteBuffer(other.data, other.size) {}

ByteBuffer::ByteBuffer(ByteBuffer&& other) noexcept
    : data(std::exchange(other.data, nullptr)), size(std::exchange(other.size, 0)),
      capacity(std::exchange(other.capacity, 0)) {}

ByteBuffer& ByteBuffer::operator=(const ByteBuffer& other) {
    if (this != &other) {
        ByteBuffer copy(other);
        *this = std::move(copy);
    }
    return *this;
}

ByteBuffer& ByteBuffer::operator=(ByteBuffer&& other) noexcept {
    if (this != &other) {
        release();
        data = std::exchange(other.data, nullptr);
        size = std::exchange(other.size, 0);
        capacity = std::exchange(other.capacity, 0);
    }
    return *this;
}

ByteBuffer::~ByteBuffer() {
    release();
}

ByteBuffer ByteBuffer::adopt(unsigned char* block, uint32_t n) {
    ByteBuffer adopted;
    if (n == 0) {
        std::free(block);
        return adopted;
    }
    if (block) {
        adopted.data = block;
        adopted.size = adopted.capacity = n;
    }
    return adopted;
}

void ByteBuffer::shrink(uint32_t n) {
    if (n >= size) {
        return;
    }
    if (n == 0) {
        release();
        return;
    }
    // Shrinking a block in place, or a block mapped on its own by remapping it, copies nothing; where
    // the allocator cannot, the whole block stays.
    if (unsigned char* block = static_cast<unsigned char*>(std::realloc(data, n))) {
        data = block;
        capacity = n;
    }
    size = n;
}

bool ByteBuffer::reserveExactly(size_t n, Fill fill) {
    if (n == 0) {
        return false;
    }
    // The size is a 32-bit field: a larger count would wrap into a short buffer.
    if (n > UINT32_MAX) {
        log("ByteBuffer: can't hold %zu bytes: beyond 4 GB", n);
        return false;
    }
    data = fill == Fill::Zeroed ? static_cast<unsigned char*>(std::calloc(n, 1))
                                : allocate(static_cast<uint32_t>(n));
    if (!data) {
        log("ByteBuffer: can't allocate %zu bytes", n);
        return false;
    }
    size = capacity = static_cast<uint32_t>(n);
    return true;
}

void ByteBuffer::release() {
    std::free(data);
    data = nullptr;
    size = 0;
    capacity = 0;
}

ByteBuffer::ReadStatus ByteBuffer::readFile(const char* path) {
    // Non-blocking open, so that a named pipe in place of the file cannot stall the caller; only a
    // regular file is read, and only whole.
    int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        // Only "nothing there" counts as missing: a file behind a denied folder or a failing disk
        // exists all the same, and must not be taken for absent and written over.
        if (errno == ENOENT || errno == ENOTDIR) {
            log("File not found: %s", path);
            return ReadStatus::Missing;
        }
        log("Can't read file %s: %s", path, std::strerror(errno));
        return ReadStatus::Unreadable;
    }
    struct stat status;
    if (::fstat(fd, &status) != 0) {
        int error = errno;
        ::close(fd);
        log("Can't read file %s: %s", path, std::strerror(error));
        return ReadStatus::Unreadable;
    }
    if (!S_ISREG(status.st_mode) || status.st_size < 0) {
        ::close(fd);
        log("Can't read file %s: %s", path,
            S_ISDIR(status.st_mode) ? std::strerror(EISDIR) : "not a regular file");
        return ReadStatus::Unreadable;
    }
    if (static_cast<unsigned long long>(status.st_size) > UINT32_MAX) {
        ::close(fd);
        log("File too large: %s", path);
        return ReadStatus::Unreadable;
    }
    uint32_t n = static_cast<uint32_t>(status.st_size);
    if (n == 0) {
        ::close(fd);
        return ReadStatus::Read;
    }
    data = allocate(n);
    if (!data) {
        ::close(fd);
        log("File too large: %s", path);
        return ReadStatus::Unreadable;
    }
    int error = 0;
    size_t got = readFully(fd, data, n, error);
    ::close(fd);
    if (got != n) {
        release();
        if (error != 0) {
            log("Can't read file %s: %s", path, std::strerror(error));
        } else {
            log("Can't read file %s: short read: %zu of %u bytes", path, got, n);
        }
        return ReadStatus::Unreadable;
    }
    size = capacity = n;
    return ReadStatus::Read;
}

bool ByteBuffer::append(const void* bytes, size_t n) {
    if (n == 0) {
        return true;
    }
    if (n > UINT32_MAX - size) {
        log("ByteBuffer: can't grow %u bytes by %zu: beyond 4 GB", size, n);
        return false;
    }
    uint64_t needed = static_cast<uint64_t>(size) + n;
    if (needed > capacity) {
        uint64_t grown = capacity ? static_cast<uint64_t>(capacity) * 2 : kFirstCapacity;
        while (grown < needed) {
            grown *= 2;
        }
        uint32_t newCapacity = grown > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(grown);
        unsigned char* block = allocate(newCapacity);
        if (!block) {
            log("ByteBuffer: can't allocate %u bytes", newCapacity);
            return false;
        }
        if (size) {
            std::memcpy(block, data, size);
        }
        // The new bytes may lie inside the old block, so they are copied before it is freed.
        std::memcpy(block + size, bytes, n);
        std::free(data);
        data = block;
        capacity = newCapacity;
    } else {
        std::memmove(data + size, bytes, n);
    }
    size += static_cast<uint32_t>(n);
    return true;
}

namespace {

// The file a write to the path replaces: a link is written through.
std::string writtenTarget(const std::string& requested) {
    struct stat link;
    if (::lstat(requested.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        if (char* resolved = ::realpath(requested.c_str(), nullptr)) {
            std::string target = resolved;
            std::free(resolved);
            return target;
        }
    }
    return requested;
}

std::string temporaryPrefix(const std::string& target) {
    return target + ".tmp";
}

// The pid of a name "<prefix><pid>-<n>" (both decimal), or 0 when the name is not of that form.
pid_t temporaryOwner(const std::string& name, const std::string& prefix) {
    if (name.compare(0, prefix.size(), prefix) != 0) {
        return 0;
    }
    const std::string rest = name.substr(prefix.size());
    const size_t dash = rest.find('-');
    auto digits = [](const std::string& text) {
        return !text.empty() && text.size() <= 18 &&
               text.find_first_not_of("0123456789") == std::string::npos;
    };
    if (dash == std::string::npos || !digits(rest.substr(0, dash)) || !digits(rest.substr(dash + 1))) {
        return 0;
    }
    const long long pid = std::stoll(rest.substr(0, dash));
    return pid > 0 && pid <= INT_MAX ? static_cast<pid_t>(pid) : 0;
}

} // namespace

namespace {

// Whether the new file named stale was left by a write that no longer runs, decided by the lock that
// every writer holds on its new file until it is renamed: a lock belongs to the open file, so it
// tells a live writer in any process, whatever its pid means here (another PID namespace, another
// machine on a network home), and it goes with the writer however it ends. On a file system without
// locks, the pid in the name is asked instead. On true, found is left open and locked, so that no
// writer takes the file meanwhile.
bool isAbandoned(const std::string& stale, pid_t owner, int& found) {
    found = ::open(stale.c_str(), O_RDWR | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (found < 0 && errno == EACCES) {
        found = ::open(stale.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    }
    if (found < 0) {
        return false;
    }
    if (::flock(found, LOCK_EX | LOCK_NB) == 0) {
        return true;
    }
    const bool lockless = errno != EWOULDBLOCK;
    // A process that still runs (or that this one may not signal) may be writing it right now.
    if (lockless && ::kill(owner, 0) != 0 && errno == ESRCH) {
        return true;
    }
    ::close(found);
    found = -1;
    return false;
}

// Whether the open file is the one that the name still stands for.
bool isNamedBy(int fd, const std::string& name) {
    struct stat opened;
    struct stat named;
    return ::fstat(fd, &opened) == 0 && ::lstat(name.c_str(), &named) == 0 && S_ISREG(named.st_mode) &&
           opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

} // namespace

int ByteBuffer::removeStaleTemporaries(const std::string& path) {
    const std::string target = writtenTarget(path);
    const size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : target.substr(0, slash);
    const std::string prefix =
        temporaryPrefix(slash == std::string::npos ? target : target.substr(slash + 1));
    DIR* directory = ::opendir(folder.c_str());
    if (!directory) {
        return 0;
    }
    int removed = 0;
    while (const dirent* entry = ::readdir(directory)) {
        const std::string name = entry->d_name;
        const pid_t owner = temporaryOwner(name, prefix);
        if (owner == 0) {
            continue;
        }
        const std::string stale = folder + "/" + name;
        int found = -1;
        if (!isAbandoned(stale, owner, found)) {
            continue;
        }
        // The lock is held until the name is gone: a writer that opened the file a moment ago takes
        // the lock only afterwards, sees the file unlinked and starts on another.
        if (isNamedBy(found, stale) && ::unlink(stale.c_str()) == 0) {
            log("Removed %s, left by a write that did not finish", stale.c_str());
            ++removed;
        }
        ::close(found);
    }
    ::closedir(directory);
    return removed;
}

bool ByteBuffer::writeFile(const std::string& path, std::string* failure) const {
    return writeFile(path.c_str(), failure);
}

bool ByteBuffer::writeFile(const char* path, std::string* failure) const {
    return writeFile(path, data, size, failure);
}

bool ByteBuffer::writeFile(const char* path, const void* bytes, size_t n, std::string* failure) {
    static std::atomic<unsigned> serial{0};
    const std::string requested = path ? path : "";
    auto refuse = [&requested, failure](const std::string& reason) {
        log("Can't write file %s: %s", requested.c_str(), reason.c_str());
        if (failure) {
            *failure = reason;
        }
        return false;
    };
    if (requested.empty()) {
        return refuse("no name");
    }
    ignoreFileSizeSignal();
    // A link is written through, as opening it would: the file it points to is replaced and the link
    // stays. A file that may not be written to stays as it is, as it would for opening it.
    const std::string target = writtenTarget(requested);
    if (::access(target.c_str(), F_OK) == 0 && ::access(target.c_str(), W_OK) != 0) {
        return refuse(std::strerror(errno));
    }

    // The new contents go to a file of their own beside the target, so that a crash or a full disk
    // halfway leaves the old file whole.
    std::string temporary;
    int fd = -1;
    int error = EEXIST;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        temporary = temporaryPrefix(target) + std::to_string(::getpid()) + "-" + std::to_string(serial++);
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            error = errno;
            if (error != EEXIST) {
                break;
            }
            continue;
        }
        // Held until the file is renamed: it tells the stale-file sweep of any process that this file
        // is being written. A sweep that took the file first removes it: another name is tried.
        struct stat opened;
        if ((::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) ||
            (::fstat(fd, &opened) == 0 && opened.st_nlink == 0)) {
            ::close(fd);
            fd = -1;
        }
    }
    if (fd < 0) {
        return refuse(std::strerror(error));
    }

    struct stat old;
    if (::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
        ::fchmod(fd, old.st_mode & 07777);
    }

    bool written = writeFully(fd, static_cast<const unsigned char*>(bytes), n) && ::fsync(fd) == 0;
    error = errno;
    // Renamed while still open and locked; the contents are on the disk already.
    if (written && ::rename(temporary.c_str(), target.c_str()) != 0) {
        written = false;
        error = errno;
    }
    if (!written) {
        ::unlink(temporary.c_str());
    }
    ::close(fd);
    if (!written) {
        return refuse(std::strerror(error));
    }
    syncFolder(folderOf(target));
    return true;
}

void ByteBuffer::gunzip(const ByteBuffer& source) {
    z_stream stream;
    std::memset(&stream, 0, sizeof(stream));
    stream.next_in = source.data;
    stream.avail_in = source.size;
    if (inflateInit2(&stream, kGzipWindowBits) != Z_OK) {
        log("gunzip: can't initialise zlib");
        return;
    }
    // Kept for the thread's life and left uninitialised (inflate writes before anything is read from
    // it): a block this size allocated for every member would be mapped and unmapped each time.
    thread_local const std::unique_ptr<unsigned char[]> chunk(new unsigned char[kInflateChunk]);
    for (;;) {
        stream.next_out = chunk.get();
        stream.avail_out = kInflateChunk;
        int result = inflate(&stream, Z_NO_FLUSH);
        if (result == Z_BUF_ERROR) {
            log("gunzip: the data ends before the end of the gzip stream");
            break;
        }
        if (result != Z_OK && result != Z_STREAM_END) {
            log("gunzip: damaged gzip data: %s", stream.msg ? stream.msg : zError(result));
            break;
        }
        uint32_t produced = kInflateChunk - stream.avail_out;
        if (!append(chunk.get(), produced)) {
            break;
        }
        if (result == Z_STREAM_END) {
            break;
        }
        if (stream.avail_out != 0) {
            log("gunzip: the data ends before the end of the gzip stream");
            break;
        }
    }
    inflateEnd(&stream);
}

} // namespace tarn
