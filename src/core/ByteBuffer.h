#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tarn {

// An owned, growable block of bytes: whole files, gzip data and property-list text.
class ByteBuffer {
public:
    // What reading a file came to. A caller that writes the file back later must tell a file that
    // is not there yet from one that is there but could not be read, and leave the latter alone.
    enum class ReadStatus {
        Read,      // the whole file, possibly empty
        Missing,   // nothing at that path (or a folder on the way is missing)
        Unreadable // something is there but was not read whole: denied, not a regular file, too
                   // large, an I/O error or a short read
    };

    ByteBuffer() = default;
    // n zeroed bytes. Counts beyond 32 bits, like any failed allocation, leave the buffer empty with
    // a log line.
    explicit ByteBuffer(size_t n);
    ByteBuffer(const void* bytes, size_t n);
    // The whole of a regular file; anything that cannot be read whole leaves the buffer empty with
    // one log line: "File not found: <path>" for a missing file, otherwise a line naming the file
    // and the reason.
    explicit ByteBuffer(const char* path);
    explicit ByteBuffer(const std::string& path);
    // The same, telling the caller what the read came to.
    ByteBuffer(const std::string& path, ReadStatus& status);
    ByteBuffer(const ByteBuffer& other);
    ByteBuffer(ByteBuffer&& other) noexcept;
    ByteBuffer& operator=(const ByteBuffer& other);
    ByteBuffer& operator=(ByteBuffer&& other) noexcept;
    ~ByteBuffer();

    // Takes over n bytes at block, which must come from malloc (as the blocks of C libraries such as
    // stb_image do), and frees them when done: nothing is copied. A null block or a count of 0 gives
    // an empty buffer (the block, if any, freed).
    static ByteBuffer adopt(unsigned char* block, uint32_t n);

    // Keeps the first n bytes (all, when n is not below the size) and gives the rest of the block back.
    void shrink(uint32_t n);

    // Adds n bytes at the end, doubling the capacity as needed. A size beyond 32 bits is refused
    // with a log line and false, leaving the buffer as it was.
    bool append(const void* bytes, size_t n);

    // Replaces the file with these bytes so that it holds either its old or its new contents, never
    // a mix: the bytes go to a new file in the same folder, which is locked while it is written,
    // flushed to disk and renamed over the target. On any failure the old file stays untouched, one line is
    // logged and false returned; failure, when given, then receives the reason ("Permission denied", ...).
    bool writeFile(const char* path, std::string* failure = nullptr) const;
    bool writeFile(const std::string& path, std::string* failure = nullptr) const;
    // The same for bytes held elsewhere.
    static bool writeFile(const char* path, const void* bytes, size_t n, std::string* failure = nullptr);
    // Removes what writes to the path killed halfway left behind: the new files ("<path>.tmp<pid>-<n>"
    // beside the file, or beside the file a link points to) that no writer holds locked any more,
    // whatever process or machine the writer ran in. Nothing else is touched; returns how many went.
    static int removeStaleTemporaries(const std::string& path);

    // Appends the decompressed contents of the first gzip member of the source. Damaged or
    // truncated data keeps what was decompressed before the damage and logs a line.
    void gunzip(const ByteBuffer& source);

    unsigned char* data = nullptr;
    uint32_t size = 0;
    uint32_t capacity = 0;

private:
    enum class Fill { Unset, Zeroed };
    // Allocates n bytes as the whole buffer, left as the heap gives them or zeroed; false, with a log
    // line, when n is 0 or cannot be held.
    bool reserveExactly(size_t n, Fill fill = Fill::Unset);
    ReadStatus readFile(const char* path);
    void release();
};

} // namespace tarn
