#include "core/TempFolder.h"
#include "core/Unprivileged.h"
#include "oslayer/win32.h"
#include "platform/Platform.h"
#include "platform/RunLoop.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// Sets an environment variable for one test and puts the old value back afterwards.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const char* value) : name(name) {
        if (const char* old = std::getenv(name)) {
            previous = old;
        }
        if (value) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    ~ScopedEnvironment() {
        if (previous) {
            setenv(name, previous->c_str(), 1);
        } else {
            unsetenv(name);
        }
    }

private:
    const char* name;
    std::optional<std::string> previous;
};

bool isFolder(const std::string& path) {
    return std::filesystem::is_directory(path);
}

TEST(DataPath, CreatesEveryMissingLevelUnderAnAbsoluteXdgDataHome) {
    tarn_test::TempFolder temp;
    std::string base = temp.path + "/fresh/share";
    ScopedEnvironment xdg("XDG_DATA_HOME", base.c_str());

    std::string path = tarn::Platform::instance().getDataPath("TallyTown");
    EXPECT_EQ(path, base + "/TallyTown");
    EXPECT_TRUE(isFolder(path));
    // A second call finds everything in place.
    EXPECT_EQ(tarn::Platform::instance().getDataPath("TallyTown"), path);
}

TEST(DataPath, FallsBackToTheHomeWhenXdgDataHomeIsUnsetOrRelative) {
    for (const char* xdgValue : {static_cast<const char*>(nullptr), "", "relative/share"}) {
        tarn_test::TempFolder home;
        ScopedEnvironment homeVariable("HOME", home.path.c_str());
        ScopedEnvironment xdg("XDG_DATA_HOME", xdgValue);
        SCOPED_TRACE(xdgValue ? xdgValue : "unset");

        std::string path = tarn::Platform::instance().getDataPath("TallyTown");
        EXPECT_EQ(path, home.path + "/.local/share/TallyTown");
        EXPECT_TRUE(isFolder(path));
    }
}

TEST(DataPath, WithoutAnyHomeUsesTheFolderNameAsGiven) {
    tarn_test::TempFolder temp;
    ScopedEnvironment homeVariable("HOME", nullptr);
    ScopedEnvironment xdg("XDG_DATA_HOME", nullptr);
    std::string fallback = temp.path + "/TallyTown";

    testing::internal::CaptureStdout();
    std::string path = tarn::Platform::instance().getDataPath(fallback);
    std::string logged = testing::internal::GetCapturedStdout();
    EXPECT_EQ(path, fallback);
    EXPECT_TRUE(isFolder(path));
    EXPECT_NE(logged.find("Error: no per-user data folder"), std::string::npos) << logged;
}

TEST(DataPath, APathBeyondTheBufferIsRefusedNotCut) {
    tarn_test::TempFolder temp;
    std::string base = temp.path + "/" + std::string(120, 'x');
    ScopedEnvironment xdg("XDG_DATA_HOME", base.c_str());
    std::string longName = temp.path + "/" + std::string(200, 'n');
    testing::internal::CaptureStdout();
    std::string path = tarn::Platform::instance().getDataPath(longName);
    testing::internal::GetCapturedStdout();
    // Never a truncated path that names some other folder.
    EXPECT_EQ(path, longName);
    EXPECT_TRUE(isFolder(path));
}

struct ClockCase {
    std::int32_t previous;
    std::int32_t now;
    float seconds;
};

// One game per data folder: while another process holds the folder, claiming it fails; once that
// process has died without a word (killed, as in a crash), the folder is free again, and a process
// asking again for a folder it already holds keeps it. Folders of other names are not affected.
TEST(DataFolderClaim, IsRefusedWhileAnotherProcessHoldsItAndFreeOnceThatOneDied) {
    tarn_test::TempFolder temp;
    ScopedEnvironment xdg("XDG_DATA_HOME", temp.path.c_str());
    tarn::Platform& platform = tarn::Platform::instance();
    int claimed[2];
    int release[2];
    ASSERT_EQ(::pipe(claimed), 0);
    ASSERT_EQ(::pipe(release), 0);
    std::fflush(stdout);
    const pid_t holder = ::fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        const char answer = platform.claimDataFolder("Held") ? 'y' : 'n';
        if (::write(claimed[1], &answer, 1) != 1) {
            ::_exit(1);
        }
        // Held until the test kills this process.
        char never = 0;
        while (::read(release[0], &never, 1) != 0) {
        }
        ::_exit(0);
    }
    char answer = 0;
    ASSERT_EQ(::read(claimed[0], &answer, 1), 1);
    ASSERT_EQ(answer, 'y');

    EXPECT_FALSE(platform.claimDataFolder("Held"));
    EXPECT_FALSE(platform.claimDataFolder("Held")) << "a refusal must not count as holding it";
    EXPECT_TRUE(platform.claimDataFolder("Other"));

    ::kill(holder, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(holder, &status, 0), holder);
    ::close(claimed[0]);
    ::close(claimed[1]);
    ::close(release[0]);
    ::close(release[1]);

    EXPECT_TRUE(platform.claimDataFolder("Held"));
    EXPECT_TRUE(platform.claimDataFolder("Held"));
    EXPECT_TRUE(isFolder(temp.path + "/Held"));
}

// What a stray thing at the old lock file's place, or the data folder's files, can do to the claim.
struct StrayCase {
    const char* name;
    // Made in the data folder before the first game claims it (lockFile is "<folder>/game.lock").
    void (*before)(const std::string& lockFile);
    // Done while the first game holds the folder.
    void (*whileHeld)(const std::string& lockFile);
    // Only root can make it (a file of another user).
    bool needsRoot;
};

void nothing(const std::string&) {}

const StrayCase kStrayCases[] = {
    {"nothing stray", nothing, nothing, false},
    {"a read-only game.lock",
     [](const std::string& lock) {
         tarn_test::writeBytes(lock, "");
         ::chmod(lock.c_str(), 0444);
     },
     nothing, false},
    {"a game.lock of another user, closed to others",
     [](const std::string& lock) {
         tarn_test::writeBytes(lock, "");
         ::chmod(lock.c_str(), 0600);
         // Neither the player's nor nobody's (root opens it all the same).
         EXPECT_EQ(::chown(lock.c_str(), 12345, 12345), 0);
     },
     nothing, true},
    {"a folder at game.lock", [](const std::string& lock) { std::filesystem::create_directory(lock); },
     nothing, false},
    {"a dangling symlink at game.lock",
     [](const std::string& lock) { std::filesystem::create_symlink("nowhere/at/all", lock); }, nothing,
     false},
    {"a symlink loop at game.lock",
     [](const std::string& lock) { std::filesystem::create_symlink(lock, lock); }, nothing, false},
    {"game.lock deleted while the first game runs", nothing,
     [](const std::string& lock) { std::filesystem::remove_all(lock); }, false},
};

// A first game (a child process) claims the folder; then a second claim of the same folder, from
// this process, must be refused and name the first game as the holder. 0 when all went so, else the
// step that did not.
int secondClaimIsRefused(const StrayCase& stray, const std::string& lockFile) {
    tarn::Platform& platform = tarn::Platform::instance();
    int claimed[2];
    int release[2];
    if (::pipe(claimed) != 0 || ::pipe(release) != 0) {
        return 10;
    }
    std::fflush(stdout);
    const pid_t first = ::fork();
    if (first == 0) {
        ::close(release[1]);
        const char answer =
            platform.claimDataFolder("TallyTown") && platform.unguardedReason().empty() ? 'y' : 'n';
        if (::write(claimed[1], &answer, 1) != 1) {
            ::_exit(1);
        }
        char never = 0;
        while (::read(release[0], &never, 1) > 0) {
        }
        ::_exit(0);
    }
    ::close(release[0]);
    char answer = 0;
    int result = ::read(claimed[0], &answer, 1) == 1 && answer == 'y' ? 0 : 11;
    if (result == 0) {
        stray.whileHeld(lockFile);
        if (platform.claimDataFolder("TallyTown")) {
            result = 12;
        } else if (platform.dataFolderHolder("TallyTown") != static_cast<std::uint32_t>(first)) {
            result = 13;
        }
    }
    ::close(release[1]);
    ::waitpid(first, nullptr, 0);
    ::close(claimed[0]);
    ::close(claimed[1]);
    return result;
}

// The lock is the data folder's own: no file in it, whatever its mode, owner or kind, and no file
// deleted under a running game, lets a second game in. Each case as the user running the tests
// (root here, who opens what others cannot) and as an ordinary player.
TEST(DataFolderClaim, NoStrayFileLetsASecondGameIn) {
    for (const bool ordinaryPlayer : {false, true}) {
        for (const StrayCase& stray : kStrayCases) {
            SCOPED_TRACE(std::string(stray.name) + (ordinaryPlayer ? ", as an ordinary player" : ", as is"));
            if (stray.needsRoot && ::geteuid() != 0) {
                std::printf("skipped: %s takes root to make\n", stray.name);
                continue;
            }
            tarn_test::TempFolder temp;
            ScopedEnvironment xdg("XDG_DATA_HOME", temp.path.c_str());
            const std::string folder = temp.path + "/TallyTown";
            const std::string lockFile = folder + "/game.lock";
            std::filesystem::create_directory(folder);
            if (ordinaryPlayer && ::geteuid() == 0) {
                // The player's own folder, as the game makes it.
                ASSERT_EQ(::chmod(temp.path.c_str(), 0755), 0);
                ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
            }
            stray.before(lockFile);
            const int result =
                ordinaryPlayer
                    ? tarn_test::runWithoutPrivileges([&] { return secondClaimIsRefused(stray, lockFile); })
                    : secondClaimIsRefused(stray, lockFile);
            EXPECT_EQ(result, 0)
                << "11: the first game did not hold the folder, 12: the second got in, 13: the "
                   "first was not named as the holder";
        }
    }
}

// Where no lock can be taken at all (here a file stands where the data folder should be, which root
// cannot open as a folder either), the game runs and the claim says why, for the screen to tell.
TEST(DataFolderClaim, AFolderThatCannotBeLockedIsUsedAndSaysWhy) {
    tarn_test::TempFolder temp;
    ScopedEnvironment xdg("XDG_DATA_HOME", temp.path.c_str());
    tarn_test::writeBytes(temp.path + "/TallyTown", "not a folder");
    tarn::Platform& platform = tarn::Platform::instance();
    testing::internal::CaptureStdout();
    EXPECT_TRUE(platform.claimDataFolder("TallyTown"));
    const std::string logged = testing::internal::GetCapturedStdout();
    EXPECT_NE(platform.unguardedReason().find("Not a directory"), std::string::npos)
        << platform.unguardedReason() << "\n"
        << logged;
    EXPECT_NE(logged.find("Can't lock the data folder"), std::string::npos) << logged;
    EXPECT_EQ(platform.dataFolderHolder("TallyTown"), 0u);

    // A folder that can be locked clears the reason.
    EXPECT_TRUE(platform.claimDataFolder("Lockable"));
    EXPECT_EQ(platform.unguardedReason(), "");
}

// A program the game starts (the desktop's opener of a link) inherits none of the game's descriptors:
// once the game has ended, the next start finds the folder free though that program still runs.
TEST(DataFolderClaim, AProgramTheGameStartedDoesNotKeepTheFolderAfterTheGameEnded) {
    tarn_test::TempFolder temp;
    ScopedEnvironment xdg("XDG_DATA_HOME", temp.path.c_str());
    tarn::Platform& platform = tarn::Platform::instance();
    int report[2];
    // Closed by the started program's exec: its end of file says the program runs.
    int running[2];
    ASSERT_EQ(::pipe(report), 0);
    ASSERT_EQ(::pipe2(running, O_CLOEXEC), 0);
    std::fflush(stdout);
    const pid_t game = ::fork();
    ASSERT_GE(game, 0);
    if (game == 0) {
        if (!platform.claimDataFolder("Started")) {
            ::_exit(2);
        }
        const pid_t started = ::fork();
        if (started == 0) {
            ::execlp("sleep", "sleep", "600", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::_exit(::write(report[1], &started, sizeof started) == sizeof started ? 0 : 1);
    }
    ::close(running[1]);
    pid_t started = 0;
    ASSERT_EQ(::read(report[0], &started, sizeof started), static_cast<ssize_t>(sizeof started));
    int status = 0;
    ASSERT_EQ(::waitpid(game, &status, 0), game);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    char nothing = 0;
    ASSERT_EQ(::read(running[0], &nothing, 1), 0) << "the program never started";
    for (const int end : {report[0], report[1], running[0]}) {
        ::close(end);
    }

    const bool claimed = platform.claimDataFolder("Started");
    ::kill(started, SIGKILL);
    EXPECT_TRUE(claimed) << "the program the game started holds the folder";
}

// Without any display a second start can neither reach the running game's window nor show a box:
// both say so, and no box is reported as shown.
TEST(SecondStartWords, WithoutADisplayNeitherTheWindowNorABoxIsReportedAsShown) {
    ScopedEnvironment display("DISPLAY", nullptr);
    ScopedEnvironment wayland("WAYLAND_DISPLAY", nullptr);
    tarn::Platform& platform = tarn::Platform::instance();
    testing::internal::CaptureStdout();
    EXPECT_FALSE(platform.bringWindowToFront(static_cast<std::uint32_t>(::getpid())));
    EXPECT_FALSE(platform.showMessage("Tally Town Vadudevir", "Tally Town Vadudevir is already running."));
    const std::string logged = testing::internal::GetCapturedStdout();
    EXPECT_NE(logged.find("Can't bring the window of process"), std::string::npos) << logged;
    EXPECT_NE(logged.find("Can't show a message box"), std::string::npos) << logged;
}

TEST(FrameClock, ElapsedTimeSurvivesTheWrap) {
    const ClockCase cases[] = {
        {0, 0, 0.0f},
        {1000, 1250, 0.25f},
        // Across the signed and the unsigned wrap of the 32-bit millisecond count.
        {INT32_MAX - 99, INT32_MIN + 100, 0.2f},
        {-50, 150, 0.2f},
    };
    for (const ClockCase& c : cases) {
        EXPECT_FLOAT_EQ(tarn::elapsedSeconds(c.previous, c.now), c.seconds) << c.previous << " -> " << c.now;
    }
}

// Milliseconds of the monotonic clock, wrapped to 32 bits as the tick count is.
std::uint32_t steadyMs() {
    return static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count());
}

TEST(FrameClock, FollowsTheMonotonicClockNotTheTimeOfDay) {
    // A step of the wall clock (a time sync, a change of time zone) must not become a long frame: the
    // tick count runs with the system's monotonic clock, wrapped to 32 bits. Read between two reads
    // of that clock, it lies between them however long the reads take.
    const std::uint32_t before = steadyMs();
    const DWORD tick = GetTickCount();
    const std::uint32_t after = steadyMs();
    EXPECT_GE(static_cast<std::int32_t>(tick - before), 0) << tick << " before " << before;
    EXPECT_GE(static_cast<std::int32_t>(after - tick), 0) << tick << " after " << after;
}

TEST(FrameClock, RunsOnAcrossTheWrapOfTheClock) {
    tarn::Platform& platform = tarn::Platform::instance();
    platform.setTimeMsForTesting(-20);
    // The monotonic clock read around each frame time: the time between the two lies within the
    // bounds these reads give, however long the machine takes.
    const std::uint32_t beforePrevious = steadyMs();
    const std::int32_t previous = platform.getTimeMs();
    const std::uint32_t afterPrevious = steadyMs();
    while (steadyMs() - afterPrevious < 60) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const std::uint32_t beforeNow = steadyMs();
    const std::int32_t now = platform.getTimeMs();
    const std::uint32_t afterNow = steadyMs();
    // The clock as it was for whatever runs next in this process.
    platform.setTimeMsForTesting(static_cast<std::int32_t>(GetTickCount()));

    EXPECT_GE(now, 0) << "the clock should have passed its wrap";
    const float seconds = tarn::elapsedSeconds(previous, now);
    EXPECT_GE(seconds, static_cast<float>(beforeNow - afterPrevious) / 1000.0f);
    EXPECT_LE(seconds, static_cast<float>(afterNow - beforePrevious) / 1000.0f);
}

TEST(PlatformNames, AreThoseOfTheDesktopBuild) {
    tarn::Platform& platform = tarn::Platform::instance();
    EXPECT_EQ(platform.getPlatformName(), "win");
    EXPECT_EQ(platform.getDeviceName(), "");
    EXPECT_EQ(platform.getDataFolderName(), "");
}

} // namespace
