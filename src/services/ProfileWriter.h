#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace tarn {

// Writes the profile file on a thread of its own, so that the disk (the write and its fsyncs) never
// holds a frame. It keeps only the latest document handed over: one that was waiting when a newer
// came is dropped, so a burst of saves writes at most twice (the one under way and the last). A
// document the file will hold anyway (equal to the last one handed over, once that is written) is not
// written again. The thread starts with the first document and ends with the writer.
class ProfileWriter {
public:
    // Stores one document; returns why it did not reach the disk, empty when it did.
    using WriteFunction = std::function<std::string(const std::string& document)>;

    explicit ProfileWriter(WriteFunction write);
    // Writes what is still waiting, then ends the thread.
    ~ProfileWriter();
    // Writes what is still waiting, then ends the thread and waits until it has; the next document
    // handed over starts it again.
    void endThread();

    ProfileWriter(const ProfileWriter&) = delete;
    ProfileWriter& operator=(const ProfileWriter&) = delete;

    // Hands the document over and returns at once; false when the file will hold it already and
    // nothing is written.
    bool submit(const std::string& document);
    // Waits until everything handed over has been written or dropped.
    void flush();
    // Writes the document on the calling thread once the thread has nothing left to do, skipping it
    // as submit does (saves made before the frames hold them, and the last save of the process,
    // when other threads may be going away). The failure's reason, empty when it was written or
    // needed no write.
    std::string writeNow(const std::string& document);
    // The file holds this document already (it was just read from there): it is not written again
    // until something changes.
    void assumeWritten(const std::string& document);
    // How the writes finished since the last call ended: nothing when none finished, else the last
    // one's failure (empty when it reached the disk).
    std::optional<std::string> takeOutcome();
    // Documents written (successfully or not) since the writer was made.
    unsigned long getWrites();

private:
    void run();
    // Whether the file will hold the document once the work handed over is done; needs the lock.
    bool holdsAlready(const std::string& document) const;
    // Writes the document with the lock let go meanwhile, and records that it was written; the lock is
    // held again on return. The failure's reason, empty when it reached the disk.
    std::string writeUnlocked(std::unique_lock<std::mutex>& lock, const std::string& document);

    WriteFunction write;
    std::mutex mutex;
    std::condition_variable changed;
    std::string waiting;
    bool hasWaiting = false;
    bool writing = false;
    bool stopping = false;
    // The last document handed over and whether the file holds it once the work is done: false
    // before the first, and after a write that failed, so that the same document is tried again.
    std::string latest;
    bool latestKnown = false;
    std::optional<std::string> outcome;
    unsigned long writes = 0;
    std::thread thread;
};

} // namespace tarn
