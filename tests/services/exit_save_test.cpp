// The last save of the process, made by the at-exit handler after static destruction has begun.
#include "services/ProfileFixture.h"

#include "core/Application.h"
#include "core/Value.h"
#include "platform/RecordingApplication.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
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

} // namespace
