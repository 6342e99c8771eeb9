// The profile writer's thread: it writes off the caller's thread, keeps only the latest document,
// writes nothing the file holds already and tries a failed document again.
#include "services/ProfileWriter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using tarn::ProfileWriter;

// A storage whose writes can be held at their start, as a slow disk holds them; it records each
// document and the thread that wrote it.
class HeldStorage {
public:
    std::string write(const std::string& document) {
        std::unique_lock<std::mutex> lock(mutex);
        documents.push_back(document);
        threads.push_back(std::this_thread::get_id());
        changed.notify_all();
        changed.wait(lock, [this] { return !holding; });
        finished.push_back(document);
        return document == failing ? "disk full" : std::string();
    }
    void hold() {
        std::lock_guard<std::mutex> lock(mutex);
        holding = true;
    }
    void release() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            holding = false;
        }
        changed.notify_all();
    }
    // Waits until that many writes have begun (a generous minute at most).
    bool begun(size_t count, std::chrono::milliseconds patience = std::chrono::minutes(1)) {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, patience, [&] { return documents.size() >= count; });
    }
    // The documents whose writes have ended, in the order they ended: the file holds the last.
    std::vector<std::string> ended() {
        std::lock_guard<std::mutex> lock(mutex);
        return finished;
    }
    std::vector<std::string> written() {
        std::lock_guard<std::mutex> lock(mutex);
        return documents;
    }

    std::string failing;
    std::vector<std::thread::id> threads;

private:
    std::mutex mutex;
    std::condition_variable changed;
    bool holding = false;
    std::vector<std::string> documents;
    std::vector<std::string> finished;
};

// While a write is held by the disk, the caller goes on; of the documents handed over meanwhile only
// the last is written, so a burst is two writes.
TEST(ProfileWriterTest, ABurstOfSavesWritesTheOneUnderWayAndTheLastOffTheCallersThread) {
    HeldStorage storage;
    ProfileWriter writer([&storage](const std::string& document) { return storage.write(document); });
    storage.hold();
    EXPECT_TRUE(writer.submit("move 1"));
    ASSERT_TRUE(storage.begun(1));
    for (const char* document : {"move 2", "move 3", "move 4"}) {
        EXPECT_TRUE(writer.submit(document)) << "handed over while the disk holds the first";
    }
    storage.release();
    writer.flush();
    EXPECT_EQ(storage.written(), (std::vector<std::string>{"move 1", "move 4"}));
    ASSERT_EQ(storage.threads.size(), 2u);
    for (const std::thread::id& thread : storage.threads) {
        EXPECT_NE(thread, std::this_thread::get_id());
    }
    EXPECT_EQ(writer.getWrites(), 2u);
    EXPECT_EQ(writer.takeOutcome(), std::optional<std::string>(""));
    EXPECT_EQ(writer.takeOutcome(), std::nullopt) << "told once";
}

// A document the file will hold anyway is not written: the last one handed over, one written by the
// caller itself, or the one the file was read from. A failed one is tried again.
TEST(ProfileWriterTest, WritesNothingTheFileHoldsAlreadyAndTriesAFailedDocumentAgain) {
    HeldStorage storage;
    storage.failing = "full disk";
    ProfileWriter writer([&storage](const std::string& document) { return storage.write(document); });
    writer.assumeWritten("as read");
    EXPECT_FALSE(writer.submit("as read"));
    EXPECT_EQ(writer.writeNow("as read"), "") << "nothing to write at exit";

    EXPECT_TRUE(writer.submit("a"));
    EXPECT_FALSE(writer.submit("a"));
    writer.flush();
    EXPECT_FALSE(writer.submit("a"));

    EXPECT_TRUE(writer.submit("full disk"));
    writer.flush();
    EXPECT_EQ(writer.takeOutcome(), std::optional<std::string>("disk full"));
    EXPECT_TRUE(writer.submit("full disk")) << "the file does not hold it: tried again";
    writer.flush();
    storage.failing.clear();

    EXPECT_EQ(writer.writeNow("b"), "");
    EXPECT_EQ(storage.threads.back(), std::this_thread::get_id()) << "written by the caller";
    EXPECT_EQ(writer.writeNow("b"), "");
    EXPECT_EQ(storage.written(), (std::vector<std::string>{"a", "full disk", "full disk", "b"}));
}

// What is still waiting when the writer goes is written first.
TEST(ProfileWriterTest, WritesWhatIsWaitingBeforeItGoes) {
    HeldStorage storage;
    {
        ProfileWriter writer([&storage](const std::string& document) { return storage.write(document); });
        storage.hold();
        writer.submit("first");
        ASSERT_TRUE(storage.begun(1));
        writer.submit("last");
        storage.release();
    }
    EXPECT_EQ(storage.written(), (std::vector<std::string>{"first", "last"}));
}

// Ending the thread writes what waits first; the writer still takes documents after, on a new thread.
TEST(ProfileWriterTest, AnEndedThreadWritesWhatWaitedAndTheNextDocumentsStartAnother) {
    HeldStorage storage;
    ProfileWriter writer([&storage](const std::string& document) { return storage.write(document); });
    storage.hold();
    writer.submit("first");
    ASSERT_TRUE(storage.begun(1));
    writer.submit("waiting");
    storage.release();
    writer.endThread();
    EXPECT_EQ(storage.written(), (std::vector<std::string>{"first", "waiting"}));
    EXPECT_TRUE(writer.submit("after"));
    ASSERT_TRUE(storage.begun(3));
    EXPECT_TRUE(writer.submit("later"));
    ASSERT_TRUE(storage.begun(4)) << "the second document after the end was never written";
    writer.flush();
    EXPECT_EQ(storage.written(), (std::vector<std::string>{"first", "waiting", "after", "later"}));
}

// The last save of the process waits for the thread's write under way: written beside it, the newer
// document could reach the disk first and the older one land over it.
TEST(ProfileWriterTest, AWriteOnTheCallersThreadWaitsForTheOneUnderWay) {
    HeldStorage storage;
    ProfileWriter writer([&storage](const std::string& document) { return storage.write(document); });
    storage.hold();
    writer.submit("older");
    ASSERT_TRUE(storage.begun(1));
    std::thread last([&writer] { EXPECT_EQ(writer.writeNow("newer"), ""); });
    // Written at once, the newer document would begin while the disk still holds the older one; a
    // writer that waits never begins it here, whatever the time given.
    EXPECT_FALSE(storage.begun(2, std::chrono::milliseconds(300))) << "began beside the write under way";
    storage.release();
    last.join();
    EXPECT_EQ(storage.ended(), (std::vector<std::string>{"older", "newer"})) << "the file holds the newest";
}

} // namespace
