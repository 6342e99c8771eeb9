#include "core/TempFolder.h"
#include "oslayer/win32.h"
#include "platform/Platform.h"
#include "platform/RunLoop.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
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
