// The run loop saves the players when it ends, so that what the application's exit hook stores is on
// disk when the loop returns.
#include "core/TempFolder.h"

#include "core/Value.h"
#include "platform/RecordingApplication.h"
#include "platform/RunLoop.h"
#include "services/User.h"
#include "services/UserManager.h"
#include "support/FileReplacements.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace {

using tarn::UserManager;
using tarn::Value;

// Adds a player at set-up and is closed before its first frame, as a close message closes it; stores
// the running game in its exit hook, as the game screen does, which runs at once and again once the
// loop has ended, a frame later.
class LeavingApplication : public tarn_test::RecordingApplication {
public:
    std::string dataFolderName() override { return "Leaving"; }
    void setup() override {
        RecordingApplication::setup();
        UserManager::instance()->addUser("player");
        keepWindowedForTheNewPlayer();
    }
    void update(float dt) override {
        if (!isExitRequested()) {
            requestExit();
        }
        RecordingApplication::update(dt);
    }
    void onExit() override {
        RecordingApplication::onExit();
        UserManager::instance()->getSelectedUser()->setValue(Value(exits), "save");
    }
};

// The file is written once, with what the last exit hook stored: the frame after the close does not
// hand the first store to the writer as well.
TEST(RunLoopSaveTest, PlayersAreSavedOnceWhenTheLoopEnds) {
    tarn_test::TempFolder folder;
    ::setenv("XDG_DATA_HOME", folder.path.c_str(), 1);
    std::filesystem::create_directories(folder.file("Leaving"));
    tarn_test::FileReplacements writes(folder.file("Leaving"));
    ASSERT_TRUE(writes.watching());
    auto* app = new LeavingApplication();
    // The window's size and mode are nothing to the saves.
    app->startSmallAndWindowed();
    tarn::runApplication(app);
    EXPECT_EQ(writes.count("users.xml"), 1);
    EXPECT_EQ(app->exits, 2);
    Value stored = Value::fromPlistFile(folder.file("Leaving/users.xml"));
    EXPECT_EQ(stored.get("users").at(0).get("save"), Value(app->exits));
    // The folder goes with the test: the process's own at-exit save must not recreate it.
    delete UserManager::instance();
}

} // namespace
