#include "core/ByteBuffer.h"

#include "TempFolder.h"
#include "Unprivileged.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <grp.h>
#include <string>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

namespace {

using tarn::ByteBuffer;

std::string contents(const ByteBuffer& buffer) {
    return buffer.size ? std::string(reinterpret_cast<const char*>(buffer.data), buffer.size) : std::string();
}

std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Standard output caught in a pipe instead of a file, for code that runs under a file-size limit.
class PipedStdout {
public:
    PipedStdout() {
        std::fflush(stdout);
        EXPECT_EQ(::pipe(ends), 0);
        saved = ::dup(STDOUT_FILENO);
        ::dup2(ends[1], STDOUT_FILENO);
    }
    ~PipedStdout() { finish(); }
    PipedStdout(const PipedStdout&) = delete;
    PipedStdout& operator=(const PipedStdout&) = delete;

    // Restores standard output and returns what was written meanwhile (less than a pipe's buffer).
    std::string finish() {
        if (saved < 0) {
            return text;
        }
        std::fflush(stdout);
        ::dup2(saved, STDOUT_FILENO);
        ::close(saved);
        saved = -1;
        ::close(ends[1]);
        char chunk[4096];
        ssize_t got;
        while ((got = ::read(ends[0], chunk, sizeof(chunk))) > 0) {
            text.append(chunk, static_cast<size_t>(got));
        }
        ::close(ends[0]);
        return text;
    }

private:
    int ends[2] = {-1, -1};
    int saved = -1;
    std::string text;
};

TEST(ByteBuffer, ConstructionCopyAndMove) {
    ByteBuffer empty;
    EXPECT_EQ(empty.data, nullptr);
    EXPECT_EQ(empty.size, 0u);
    EXPECT_EQ(empty.capacity, 0u);

    ByteBuffer zeroed(uint32_t{5});
    EXPECT_EQ(zeroed.size, 5u);
    EXPECT_EQ(zeroed.capacity, 5u);
    EXPECT_EQ(contents(zeroed), std::string(5, '\0'));

    ByteBuffer bytes("abc\0d", 5);
    EXPECT_EQ(bytes.capacity, 5u);
    EXPECT_EQ(contents(bytes), std::string("abc\0d", 5));

    bytes.append("!", 1);
    ByteBuffer copy(bytes);
    EXPECT_EQ(contents(copy), contents(bytes));
    EXPECT_EQ(copy.capacity, copy.size);
    EXPECT_NE(copy.data, bytes.data);

    ByteBuffer moved(std::move(copy));
    EXPECT_EQ(copy.data, nullptr);
    EXPECT_EQ(copy.size, 0u);
    EXPECT_EQ(contents(moved), contents(bytes));

    ByteBuffer target("old", 3);
    target = std::move(moved);
    EXPECT_EQ(contents(target), contents(bytes));
    EXPECT_EQ(moved.size, 0u);
    target = bytes;
    EXPECT_EQ(contents(target), contents(bytes));
    ByteBuffer& self = target;
    target = self;
    EXPECT_EQ(contents(target), contents(bytes));
}

// A block from malloc is taken over as it is and freed once, by the buffer: a copy would show as
// another address, a block freed twice or never as an ASan report.
TEST(ByteBuffer, AdoptedBlockIsKeptNotCopiedAndFreedOnce) {
    auto* block = static_cast<unsigned char*>(std::malloc(6));
    ASSERT_NE(block, nullptr);
    std::memcpy(block, "pixels", 6);
    ByteBuffer adopted = ByteBuffer::adopt(block, 6);
    EXPECT_EQ(adopted.data, block);
    EXPECT_EQ(adopted.capacity, 6u);
    EXPECT_EQ(contents(adopted), "pixels");
    ByteBuffer moved(std::move(adopted));
    EXPECT_EQ(moved.data, block);
    EXPECT_TRUE(moved.append("!", 1)); // grows into a new block and frees the adopted one
    EXPECT_EQ(contents(moved), "pixels!");

    // Nothing to hold: the block goes at once, and there is no block to go.
    EXPECT_EQ(ByteBuffer::adopt(static_cast<unsigned char*>(std::malloc(4)), 0).data, nullptr);
    const ByteBuffer none = ByteBuffer::adopt(nullptr, 5);
    EXPECT_EQ(none.data, nullptr);
    EXPECT_EQ(none.size, 0u);
}

TEST(ByteBuffer, ShrinkKeepsTheFirstBytes) {
    ByteBuffer buffer("abcdef", 6);
    buffer.shrink(10);
    EXPECT_EQ(contents(buffer), "abcdef");
    buffer.shrink(3);
    EXPECT_EQ(contents(buffer), "abc");
    EXPECT_LE(buffer.capacity, 6u);
    EXPECT_GE(buffer.capacity, 3u);
    EXPECT_TRUE(buffer.append("xyz", 3));
    EXPECT_EQ(contents(buffer), "abcxyz");
    buffer.shrink(0);
    EXPECT_EQ(buffer.data, nullptr);
    EXPECT_EQ(buffer.size, 0u);
    EXPECT_EQ(buffer.capacity, 0u);
}

TEST(ByteBuffer, AppendDoublesFrom256) {
    ByteBuffer buffer;
    std::string thousand(1000, 'x');
    buffer.append(thousand.data(), 1000);
    EXPECT_EQ(buffer.capacity, 1024u);
    buffer.append(thousand.data(), 24);
    EXPECT_EQ(buffer.capacity, 1024u);
    buffer.append("y", 1);
    EXPECT_EQ(buffer.capacity, 2048u);
    EXPECT_EQ(buffer.size, 1025u);
    EXPECT_EQ(contents(buffer), std::string(1024, 'x') + "y");
    EXPECT_TRUE(buffer.append(nullptr, 0));
    EXPECT_EQ(buffer.size, 1025u);
}

TEST(ByteBuffer, AppendOfItsOwnBytesWhileGrowing) {
    ByteBuffer buffer;
    std::string text(256, 'a');
    buffer.append(text.data(), 256);
    ASSERT_EQ(buffer.capacity, 256u);
    buffer.append(buffer.data, buffer.size);
    EXPECT_EQ(contents(buffer), std::string(512, 'a'));
}

TEST(ByteBuffer, AppendBeyond32BitSizesIsRefused) {
    ByteBuffer buffer("abc", 3);
    // Pretend to be nearly full without allocating gigabytes: the guard must act before any copy.
    unsigned char* realData = buffer.data;
    uint32_t realSize = buffer.size;
    uint32_t realCapacity = buffer.capacity;
    buffer.size = UINT32_MAX - 10;
    buffer.capacity = UINT32_MAX - 10;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(buffer.append("0123456789ab", 12));
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(buffer.size, UINT32_MAX - 10);
    EXPECT_EQ(buffer.data, realData);
    EXPECT_NE(out.find("beyond 4 GB"), std::string::npos) << out;
    buffer.size = realSize;
    buffer.capacity = realCapacity;
    EXPECT_EQ(contents(buffer), "abc");
}

TEST(ByteBuffer, CountsBeyond32BitsAreRefusedNotWrapped) {
    // Each count would wrap to a few bytes in the 32-bit size; nothing may be read past "abc".
    const size_t wrapsToThree = (size_t{1} << 32) + 3;
    testing::internal::CaptureStdout();
    ByteBuffer copied("abc", wrapsToThree);
    ByteBuffer zeroed(wrapsToThree);
    ByteBuffer grown("x", 1);
    bool appended = grown.append("abc", wrapsToThree);
    std::string out = testing::internal::GetCapturedStdout();

    EXPECT_EQ(copied.size, 0u);
    EXPECT_EQ(copied.data, nullptr);
    EXPECT_EQ(zeroed.size, 0u);
    EXPECT_FALSE(appended);
    EXPECT_EQ(contents(grown), "x");
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 3) << out;
    EXPECT_NE(out.find("beyond 4 GB"), std::string::npos) << out;
}

TEST(ByteBuffer, ReadsAWholeFile) {
    tarn_test::TempFolder folder;
    std::string bytes("line\r\nbinary\0\xff", 14);
    tarn_test::writeBytes(folder.file("f.bin"), bytes);
    ByteBuffer buffer(folder.file("f.bin"));
    EXPECT_EQ(contents(buffer), bytes);
    EXPECT_EQ(buffer.capacity, 14u);

    tarn_test::writeBytes(folder.file("empty"), "");
    testing::internal::CaptureStdout();
    ByteBuffer empty(folder.file("empty").c_str());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(empty.size, 0u);
    EXPECT_EQ(empty.data, nullptr);
}

using Status = ByteBuffer::ReadStatus;

// What a read of the path gave: its status, its log lines and its bytes, through both constructors
// (the one without a status must read and log alike).
struct ReadOutcome {
    Status status;
    std::string logged;
    std::string bytes;
};

ReadOutcome readWithStatus(const std::string& path) {
    Status status = Status::Read;
    testing::internal::CaptureStdout();
    ByteBuffer buffer(path, status);
    ReadOutcome outcome{status, testing::internal::GetCapturedStdout(), contents(buffer)};
    if (status != Status::Read) {
        EXPECT_EQ(buffer.data, nullptr) << path;
        EXPECT_EQ(buffer.capacity, 0u) << path;
    }
    testing::internal::CaptureStdout();
    ByteBuffer plain(path.c_str());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), outcome.logged) << path;
    EXPECT_EQ(contents(plain), outcome.bytes) << path;
    return outcome;
}

TEST(ByteBuffer, ReadStatusTellsMissingFromUnreadable) {
    tarn_test::TempFolder folder;
    ASSERT_EQ(::mkfifo(folder.file("pipe").c_str(), 0600), 0);
    ASSERT_EQ(::symlink(folder.file("nothing").c_str(), folder.file("dangling").c_str()), 0);
    tarn_test::writeBytes(folder.file("f.bin"), "abc");
    tarn_test::writeBytes(folder.file("empty"), "");
    const std::string notFound = "File not found: ";
    const std::string cannotRead = "Can't read file ";
    const struct {
        std::string path;
        Status status;
        std::string logged;
        std::string bytes;
    } cases[] = {
        {folder.file("missing"), Status::Missing, notFound + folder.file("missing") + "\n", ""},
        {folder.file("no folder/x"), Status::Missing, notFound + folder.file("no folder/x") + "\n", ""},
        {folder.file("f.bin/x"), Status::Missing, notFound + folder.file("f.bin/x") + "\n", ""},
        {folder.file("dangling"), Status::Missing, notFound + folder.file("dangling") + "\n", ""},
        {"", Status::Missing, notFound + "\n", ""},
        {folder.file("f.bin"), Status::Read, "", "abc"},
        {folder.file("empty"), Status::Read, "", ""},
        {folder.path, Status::Unreadable, cannotRead + folder.path + ": Is a directory\n", ""},
        {folder.file("pipe"), Status::Unreadable, cannotRead + folder.file("pipe") + ": not a regular file\n",
         ""},
        {"/dev/zero", Status::Unreadable, cannotRead + "/dev/zero: not a regular file\n", ""},
    };
    for (const auto& c : cases) {
        ReadOutcome outcome = readWithStatus(c.path);
        EXPECT_EQ(outcome.status, c.status) << c.path;
        EXPECT_EQ(outcome.logged, c.logged) << c.path;
        EXPECT_EQ(outcome.bytes, c.bytes) << c.path;
    }
}

// Modes that deny the owner too: the file is denied to whoever reads it, an ordinary user (who owns it
// here) or the unprivileged user the superuser's run reads it as.
TEST(ByteBuffer, DeniedFileIsUnreadableNotMissing) {
    tarn_test::TempFolder folder;
    ASSERT_EQ(::chmod(folder.path.c_str(), 0755), 0);
    const std::string denied = folder.file("denied.xml");
    tarn_test::writeBytes(denied, "<plist>kept</plist>");
    ASSERT_EQ(::chmod(denied.c_str(), 0000), 0);
    const std::string closedFolder = folder.file("closed");
    ASSERT_TRUE(std::filesystem::create_directory(closedFolder));
    tarn_test::writeBytes(closedFolder + "/users.xml", "<plist>kept</plist>");
    ASSERT_EQ(::chmod(closedFolder.c_str(), 0000), 0);
    const std::string paths[] = {denied, closedFolder + "/users.xml"};
    for (const std::string& path : paths) {
        testing::internal::CaptureStdout();
        int status = tarn_test::runWithoutPrivileges([&path] {
            Status read = Status::Read;
            ByteBuffer buffer(path, read);
            return buffer.size == 0 && buffer.data == nullptr ? static_cast<int>(read) : 100;
        });
        EXPECT_EQ(status, static_cast<int>(Status::Unreadable)) << path;
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  "Can't read file " + path + ": Permission denied\n");
    }
}

TEST(ByteBuffer, ShortReadIsUnreadable) {
    // The kernel reports a page as the size of this regular file but reads back a few bytes: the
    // size query and the read disagree as they would for a file cut short while it is read.
    const std::string path = "/sys/class/net/lo/mtu";
    struct stat status;
    if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode) || status.st_size <= 16) {
        GTEST_SKIP() << "no file here whose read is shorter than its size";
    }
    ReadOutcome outcome = readWithStatus(path);
    EXPECT_EQ(outcome.status, Status::Unreadable);
    EXPECT_EQ(outcome.logged.rfind("Can't read file " + path + ": short read: ", 0), 0u) << outcome.logged;
    EXPECT_EQ(std::count(outcome.logged.begin(), outcome.logged.end(), '\n'), 1) << outcome.logged;
    EXPECT_EQ(outcome.bytes, "");
}

TEST(ByteBuffer, FileBeyond32BitSizesIsRefused) {
    tarn_test::TempFolder folder;
    std::string path = folder.file("huge.bin");
    tarn_test::writeBytes(path, "x");
    // Sparse, so nothing is written to disk.
    std::error_code error;
    std::filesystem::resize_file(path, (1ull << 32) + 16, error);
    if (error) {
        GTEST_SKIP() << "no sparse files here: " << error.message();
    }
    ReadOutcome outcome = readWithStatus(path);
    EXPECT_EQ(outcome.status, Status::Unreadable);
    EXPECT_EQ(outcome.logged, "File too large: " + path + "\n");
    EXPECT_EQ(outcome.bytes, "");
}

class ByteBufferWrite : public testing::Test {
protected:
    tarn_test::TempFolder folder;
    std::string target = folder.file("users.xml");
    const std::string before = "<plist>the players of yesterday</plist>\n";
    ByteBuffer after{"new contents", 12};

    void SetUp() override { tarn_test::writeBytes(target, before); }

    // The write failed, said so in one line naming the file, and left nothing behind.
    void expectFailedCleanly(const std::string& path, bool result, const std::string& out) {
        EXPECT_FALSE(result);
        EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
        EXPECT_EQ(out.rfind("Can't write file " + path + ": ", 0), 0u) << out;
        EXPECT_EQ(tarn_test::readBytes(target), before);
        EXPECT_EQ(namesIn(folder.path), std::vector<std::string>{"users.xml"});
    }

    // Writes as an unprivileged user, so that permissions hold although the tests run as root here.
    bool writeWithoutPrivileges(const std::string& path) {
        return tarn_test::runWithoutPrivileges([this, &path] { return after.writeFile(path) ? 0 : 1; }) == 0;
    }
};

TEST_F(ByteBufferWrite, ReplacesTheFileWhole) {
    EXPECT_TRUE(after.writeFile(target));
    EXPECT_EQ(tarn_test::readBytes(target), "new contents");
    EXPECT_EQ(namesIn(folder.path), std::vector<std::string>{"users.xml"});

    std::string fresh = folder.file("fresh.plist");
    EXPECT_TRUE(ByteBuffer().writeFile(fresh.c_str()));
    EXPECT_TRUE(std::filesystem::exists(fresh));
    EXPECT_EQ(std::filesystem::file_size(fresh), 0u);
}

TEST_F(ByteBufferWrite, KeepsTheModeOfTheFileItReplaces) {
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    ASSERT_TRUE(after.writeFile(target));
    struct stat status;
    ASSERT_EQ(::stat(target.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0640u);
}

TEST_F(ByteBufferWrite, WritesThroughALink) {
    tarn_test::TempFolder elsewhere;
    std::string real = elsewhere.file("real.xml");
    tarn_test::writeBytes(real, before);
    std::string link = folder.file("linked.xml");
    ASSERT_EQ(::symlink(real.c_str(), link.c_str()), 0);
    ASSERT_TRUE(after.writeFile(link));
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(tarn_test::readBytes(real), "new contents");
    EXPECT_EQ(namesIn(elsewhere.path), std::vector<std::string>{"real.xml"});
    EXPECT_EQ(namesIn(folder.path), (std::vector<std::string>{"linked.xml", "users.xml"}));
}

TEST_F(ByteBufferWrite, ReadOnlyFileIsLeftAlone) {
    ASSERT_EQ(::chmod(folder.path.c_str(), 0777), 0);
    ASSERT_EQ(::chmod(target.c_str(), 0444), 0);
    testing::internal::CaptureStdout();
    bool result = writeWithoutPrivileges(target);
    expectFailedCleanly(target, result, testing::internal::GetCapturedStdout());
}

TEST_F(ByteBufferWrite, TargetThatIsAFolderFails) {
    std::string subfolder = folder.file("users.xml.d");
    std::filesystem::create_directory(subfolder);
    tarn_test::writeBytes(subfolder + "/inside", "kept");
    testing::internal::CaptureStdout();
    bool result = after.writeFile(subfolder);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(result);
    EXPECT_EQ(out.rfind("Can't write file " + subfolder + ": ", 0), 0u) << out;
    EXPECT_EQ(tarn_test::readBytes(subfolder + "/inside"), "kept");
    EXPECT_EQ(namesIn(folder.path), (std::vector<std::string>{"users.xml", "users.xml.d"}));
}

TEST_F(ByteBufferWrite, MissingFolderFails) {
    std::string path = folder.file("no such folder/users.xml");
    testing::internal::CaptureStdout();
    bool result = after.writeFile(path);
    expectFailedCleanly(path, result, testing::internal::GetCapturedStdout());
}

TEST_F(ByteBufferWrite, FailureHalfwayLeavesTheOldFile) {
    // A file-size limit makes the write stop partway, as a full disk would. The log goes through a
    // pipe, which the limit does not apply to.
    struct rlimit old;
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    small.rlim_cur = 4;
    PipedStdout capture;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    bool result = after.writeFile(target);
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    expectFailedCleanly(target, result, capture.finish());
}

// A file-size limit below the file's size fails the write like any other failure, also in a
// process that left SIGXFSZ at its default action, which would end it.
TEST_F(ByteBufferWrite, FileSizeLimitFailsTheWriteWithoutEndingTheProcess) {
    std::fflush(stdout);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_DFL);
        const int quiet = ::open("/dev/null", O_WRONLY);
        ::dup2(quiet, STDOUT_FILENO);
        struct rlimit small;
        ::getrlimit(RLIMIT_FSIZE, &small);
        small.rlim_cur = 4;
        ::setrlimit(RLIMIT_FSIZE, &small);
        const bool written = after.writeFile(target);
        ::_exit(written ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_FALSE(WIFSIGNALED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the write did not fail";
    EXPECT_EQ(tarn_test::readBytes(target), before);
    EXPECT_EQ(namesIn(folder.path), std::vector<std::string>{"users.xml"});
}

TEST_F(ByteBufferWrite, ReadOnlyFolderFails) {
    ASSERT_EQ(::chmod(folder.path.c_str(), 0555), 0);
    ASSERT_EQ(::chmod(target.c_str(), 0666), 0);
    testing::internal::CaptureStdout();
    bool result = writeWithoutPrivileges(target);
    std::string out = testing::internal::GetCapturedStdout();
    ::chmod(folder.path.c_str(), 0700);
    expectFailedCleanly(target, result, out);
}

// A process that holds a lock on a file, as a writer holds its new file, until it is let go.
class LockingProcess {
public:
    explicit LockingProcess(const std::string& path) {
        EXPECT_EQ(::pipe(ready), 0);
        EXPECT_EQ(::pipe(release), 0);
        std::fflush(stdout);
        child = ::fork();
        if (child == 0) {
            ::close(ready[0]);
            ::close(release[1]);
            const int fd = ::open(path.c_str(), O_RDWR);
            const char locked = fd >= 0 && ::flock(fd, LOCK_EX) == 0 ? 1 : 0;
            (void)!::write(ready[1], &locked, 1);
            char byte;
            // Returns when the test closes its end.
            (void)!::read(release[0], &byte, 1);
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(release[0]);
        char locked = 0;
        EXPECT_EQ(::read(ready[0], &locked, 1), 1);
        EXPECT_EQ(locked, 1) << "the child could not lock " << path;
        ::close(ready[0]);
    }
    ~LockingProcess() { end(); }
    LockingProcess(const LockingProcess&) = delete;
    LockingProcess& operator=(const LockingProcess&) = delete;

    // Lets the child go and waits until it is gone, and its lock with it.
    void end() {
        if (child > 0) {
            ::close(release[1]);
            ::waitpid(child, nullptr, 0);
            child = -1;
        }
    }

private:
    int ready[2] = {-1, -1};
    int release[2] = {-1, -1};
    pid_t child = -1;
};

// What writes killed halfway left beside the file: only the new files that no writer holds go.
TEST_F(ByteBufferWrite, StaleNewFilesOfFinishedProcessesAreRemoved) {
    const pid_t child = tarn_test::endedProcessId();
    const std::string gone = std::to_string(child);
    const std::string running = std::to_string(::getpid());
    tarn_test::writeBytes(folder.file("users.xml.tmp" + running + "-3"), "kept");
    LockingProcess writer(folder.file("users.xml.tmp" + running + "-3"));
    const std::vector<std::string> kept = {"users.xml",
                                           "users.xml.tmp" + running + "-3",
                                           "users.xml.tmpx" + gone + "-0",
                                           "users.xml.tmp" + gone + "-",
                                           "users.xml.tmp" + gone + "-1-2",
                                           "users.xml.bad",
                                           "other.xml.tmp" + gone + "-0",
                                           "users.xml.tmp-0"};
    for (const std::string& name : kept) {
        if (name != "users.xml" && name != "users.xml.tmp" + running + "-3") {
            tarn_test::writeBytes(folder.file(name), "kept");
        }
    }
    tarn_test::writeBytes(folder.file("users.xml.tmp" + gone + "-0"), "half");
    tarn_test::writeBytes(folder.file("users.xml.tmp" + gone + "-17"), "half");
    testing::internal::CaptureStdout();
    EXPECT_EQ(ByteBuffer::removeStaleTemporaries(target), 2);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("users.xml.tmp" + gone + "-17"), std::string::npos) << out;
    std::vector<std::string> expected = kept;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(namesIn(folder.path), expected);
    EXPECT_EQ(tarn_test::readBytes(target), before);
}

// Liveness is the writer's lock on its new file, not its pid: the pid in a name may belong to another
// PID namespace (a sandbox, a container, another machine on a network home) or to an unrelated process
// that took it over.
TEST_F(ByteBufferWrite, NewFilesAreKeptWhileTheirWriterHoldsThem) {
    const std::string gone = std::to_string(tarn_test::endedProcessId());
    const std::string running = std::to_string(::getpid());
    // A writer elsewhere whose pid means nothing here, and a name whose pid some process has now.
    const std::string elsewhere = folder.file("users.xml.tmp" + gone + "-0");
    const std::string reused = folder.file("users.xml.tmp" + running + "-9");
    tarn_test::writeBytes(elsewhere, "half");
    tarn_test::writeBytes(reused, "half");
    LockingProcess writer(elsewhere);
    testing::internal::CaptureStdout();
    EXPECT_EQ(ByteBuffer::removeStaleTemporaries(target), 1);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(namesIn(folder.path), (std::vector<std::string>{"users.xml", "users.xml.tmp" + gone + "-0"}));

    // Once the writer is gone, so is its file.
    writer.end();
    testing::internal::CaptureStdout();
    EXPECT_EQ(ByteBuffer::removeStaleTemporaries(target), 1);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(namesIn(folder.path), std::vector<std::string>{"users.xml"});
}

namespace {
// ThreadSanitizer holds a signal's handler back until the call the signal interrupted has returned,
// so that no write can be caught halfway under it.
#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define TARN_SIGNALS_WAIT_FOR_THE_CALL 1
#endif
#endif
#ifdef TARN_SIGNALS_WAIT_FOR_THE_CALL
constexpr bool kSignalsWaitForTheCall = true;
#else
constexpr bool kSignalsWaitForTheCall = false;
#endif

int pausedWrite[2] = {-1, -1};
int resumeWrite[2] = {-1, -1};

// Stops the write that ran into the file-size limit until the test has looked at the folder.
void pauseTheWrite(int) {
    const char byte = 1;
    (void)!::write(pausedWrite[1], &byte, 1);
    char answer;
    (void)!::read(resumeWrite[0], &answer, 1);
}
} // namespace

// A write caught halfway in another process (stopped inside its write by a file-size limit whose
// signal it handles) holds its new file: the sweep leaves it, and the write then fails cleanly.
TEST_F(ByteBufferWrite, WriteInProgressIsNotSweptAway) {
    if (kSignalsWaitForTheCall) {
        GTEST_SKIP() << "under ThreadSanitizer the signal's handler runs only after the write is over";
    }
    ASSERT_EQ(::pipe(pausedWrite), 0);
    ASSERT_EQ(::pipe(resumeWrite), 0);
    std::fflush(stdout);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(pausedWrite[0]);
        ::close(resumeWrite[1]);
        const int quiet = ::open("/dev/null", O_WRONLY);
        ::dup2(quiet, STDOUT_FILENO);
        struct sigaction pause {};
        pause.sa_handler = pauseTheWrite;
        sigemptyset(&pause.sa_mask);
        ::sigaction(SIGXFSZ, &pause, nullptr);
        struct rlimit small;
        ::getrlimit(RLIMIT_FSIZE, &small);
        small.rlim_cur = 4;
        ::setrlimit(RLIMIT_FSIZE, &small);
        ::_exit(after.writeFile(target) ? 1 : 0);
    }
    ::close(pausedWrite[1]);
    ::close(resumeWrite[0]);
    char byte = 0;
    ASSERT_EQ(::read(pausedWrite[0], &byte, 1), 1) << "the child never reached its write";
    // The serial after the pid continues the count of this process's writes.
    const std::string inProgress = "users.xml.tmp" + std::to_string(child) + "-";
    testing::internal::CaptureStdout();
    const int removed = ByteBuffer::removeStaleTemporaries(target);
    const std::string out = testing::internal::GetCapturedStdout();
    const std::vector<std::string> during = namesIn(folder.path);
    ::close(resumeWrite[1]);
    ::close(pausedWrite[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_EQ(removed, 0) << out;
    ASSERT_EQ(during.size(), 2u);
    EXPECT_EQ(during[0], "users.xml");
    EXPECT_EQ(during[1].rfind(inProgress, 0), 0u) << during[1];
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(tarn_test::readBytes(target), before);
    EXPECT_EQ(namesIn(folder.path), std::vector<std::string>{"users.xml"});
}

} // namespace
