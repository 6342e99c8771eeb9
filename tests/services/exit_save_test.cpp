// The last save of the process, made by the at-exit handler after static destruction has begun.
#include "services/ProfileFixture.h"

#include "core/Application.h"
#include "core/Value.h"
#include "platform/RecordingApplication.h"
#include "support/FileReplacements.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using tarn::UserManager;
using tarn::Value;

class PlayersApplication : public tarn_test::RecordingApplication {
public:
    std::string dataFolderName() override { return "Players"; }
};

// The application object is gone before the at-exit save runs, as a static one would be: the save
// still goes to the application's data folder, without touching the application.
TEST(ExitSaveTest, AtExitSaveNeedsNothingThatStaticDestructionRemoves) {
    tarn_test::TempFolder folder;
    std::fflush(stdout);
    pid_t child = ::fork();
    if (child == 0) {
        ::setenv("XDG_DATA_HOME", folder.path.c_str(), 1);
        auto* application = new PlayersApplication();
        tarn::setApplication(application);
        // Never destroyed, as in the game: the at-exit handler saves through it.
        auto* players = new UserManager();
        players->addUser("leaving");
        players->getSelectedUser()->setValue(Value("kept at exit"), "save");
        delete application;
        std::exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    Value stored = Value::fromPlistFile(folder.file("Players/users.xml"));
    EXPECT_EQ(stored.get("users").at(0).get("save"), Value("kept at exit"));
}

// Quitting as the game quits: the saves are held by the frames, the running game is stored on the way
// out, the run loop's end saves, then the process exits and the at-exit handler runs. The file is
// written once; the at-exit handler writes again only what was asked for after the run loop's save.
TEST(ExitSaveTest, QuittingWritesTheProfileOnce) {
    const struct {
        const char* label;
        bool changeAfterTheLoopsSave;
        int writes;
    } cases[] = {
        {"nothing_after_the_loops_save", false, 1},
        {"a_change_after_the_loops_save", true, 2},
    };
    for (const auto& quit : cases) {
        tarn_test::TempFolder folder;
        tarn_test::FileReplacements watch(folder.path);
        ASSERT_TRUE(watch.watching()) << std::strerror(errno);
        std::fflush(stdout);
        pid_t child = ::fork();
        if (child == 0) {
            ::setenv("XDG_DATA_HOME", folder.path.c_str(), 1);
            // Never destroyed, as in the game.
            auto* players = new UserManager();
            players->addUser("leaving");
            players->holdSaves();
            const int marker = ::open(folder.file("quitting").c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
            ::close(marker);
            players->getSelectedUser()->setValue(Value("stored on the way out"), "save");
            players->save();
            UserManager::saveAtExit();
            if (quit.changeAfterTheLoopsSave) {
                players->getSelectedUser()->setValue(Value("stored later"), "save");
                players->save();
            }
            std::exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child) << quit.label;
        ASSERT_TRUE(WIFEXITED(status)) << quit.label;
        EXPECT_EQ(WEXITSTATUS(status), 0) << quit.label;
        EXPECT_EQ(watch.count("users.xml", "quitting"), quit.writes) << quit.label;
        Value stored = Value::fromPlistFile(folder.file("users.xml"));
        EXPECT_EQ(stored.get("users").at(0).get("save"),
                  Value(quit.changeAfterTheLoopsSave ? "stored later" : "stored on the way out"))
            << quit.label;
    }
}

// A copy of the game that changed nothing since it read the file writes nothing when it quits: another
// copy's progress saved meanwhile stays in the file.
TEST(ExitSaveTest, ACopyThatChangedNothingWritesNothingAtExit) {
    tarn_test::TempFolder folder;
    std::fflush(stdout);
    pid_t child = ::fork();
    if (child == 0) {
        ::setenv("XDG_DATA_HOME", folder.path.c_str(), 1);
        tarn::setApplication(new PlayersApplication());
        {
            UserManager first;
            first.addUser("shared");
            first.save();
        }
        // Never destroyed, as in the game.
        new UserManager();
        {
            UserManager other;
            other.getSelectedUser()->getResourceCounter("gold").setAmount(8);
        }
        UserManager::saveAtExit();
        std::exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    const Value stored = Value::fromPlistFile(folder.file("Players/users.xml"));
    EXPECT_EQ(stored.get("users").at(0).get("resourceAmounts").get("gold"), Value(8));
}

} // namespace
