/*
 * Passes documents from callers to one background thread through a single slot guarded by the
 * mutex. submit fills the slot and run empties it; run and writeNow both go through writeUnlocked,
 * which alone calls the write function. One condition variable works both ways: it wakes the
 * thread for work, and wakes flush and writeNow when a write ends.
 */
#include "services/ProfileWriter.h"

#include <utility>

namespace tarn {

ProfileWriter::ProfileWriter(WriteFunction write) : write(std::move(write)) {}

ProfileWriter::~ProfileWriter() {
    endThread();
}

void ProfileWriter::endThread() {
    {
        std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
    }
    changed.notify_all();
    if (thread.joinable()) {
        thread.join();
    }
    // Lowered only after the join; left set, it would make a thread started by a later submit quit
    // once its slot was empty.
    std::lock_guard<std::mutex> lock(mutex);
    stopping = false;
}

bool ProfileWriter::holdsAlready(const std::string& document) const {
    return latestKnown && latest == document;
}

bool ProfileWriter::submit(const std::string& document) {
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (holdsAlready(document)) {
            return false;
        }
        // Assigned, not swapped: the strings keep their storage from one save to the next.
        latest = document;
        latestKnown = true;
        waiting = document;
        hasWaiting = true;
        if (!thread.joinable()) {
            thread = std::thread([this] { run(); });
        }
    }
    changed.notify_all();
    return true;
}

void ProfileWriter::run() {
    std::string document;
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
        changed.wait(lock, [this] { return hasWaiting || stopping; });
        // Waiting work comes before stopping, so a document handed over just before the end is
        // still written.
        if (!hasWaiting) {
            return;
        }
        document.swap(waiting);
        hasWaiting = false;
        outcome = writeUnlocked(lock, document);
    }
}

std::string ProfileWriter::writeUnlocked(std::unique_lock<std::mutex>& lock, const std::string& document) {
    // Covers the time the lock is open: hasWaiting is already false then, and flush would
    // otherwise return in mid-write.
    writing = true;
    lock.unlock();
    const std::string failure = write(document);
    lock.lock();
    writing = false;
    ++writes;
    // The same document asked for again is written again, unless a newer one is on its way.
    if (!failure.empty() && !hasWaiting) {
        latestKnown = false;
    }
    changed.notify_all();
    return failure;
}

void ProfileWriter::flush() {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [this] { return !hasWaiting && !writing; });
}

std::string ProfileWriter::writeNow(const std::string& document) {
    std::unique_lock<std::mutex> lock(mutex);
    // Older documents must land first, or one could overwrite this newer one.
    changed.wait(lock, [this] { return !hasWaiting && !writing; });
    if (holdsAlready(document)) {
        return std::string();
    }
    latest = document;
    latestKnown = true;
    // Told to the caller, not left as the thread's outcome.
    return writeUnlocked(lock, document);
}

void ProfileWriter::assumeWritten(const std::string& document) {
    std::lock_guard<std::mutex> lock(mutex);
    latest = document;
    latestKnown = true;
}

std::optional<std::string> ProfileWriter::takeOutcome() {
    std::lock_guard<std::mutex> lock(mutex);
    std::optional<std::string> taken;
    // The swap leaves outcome empty, so each result is reported once.
    taken.swap(outcome);
    return taken;
}

unsigned long ProfileWriter::getWrites() {
    std::lock_guard<std::mutex> lock(mutex);
    return writes;
}

} // namespace tarn
