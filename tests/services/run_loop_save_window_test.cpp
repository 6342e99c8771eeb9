// The run loop saves the players when it ends, so that what the application's exit hook stores is on
// disk when the loop returns.
#include "core/TempFolder.h"

#include "core/Value.h"
#include "platform/RecordingApplication.h"
#include "platform/RunLoop.h"
#include "services/User.h"
#include "services/UserManager.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using tarn::UserManager;
using tarn::Value;

// Adds a player at set-up, leaves after the first frame and stores the running game in its exit
// hook, as the game screen does.
class LeavingApplication : public tarn_test::RecordingApplication {
public:
    std::string dataFolderName() override { return "Leaving"; }
    void setup() override {
        RecordingApplication::setup();
        UserManager::instance()->addUser("player");
    }
    void update(float dt) override {
        RecordingApplication::update(dt);
        if (!isExitRequested()) {
            requestExit();
        }
    }
    void onExit() override {
        RecordingApplication::onExit();
        UserManager::instance()->getSelectedUser()->setValue(Value(exits), "save");
    }
};

TEST(RunLoopSaveTest, PlayersAreSavedWhenTheLoopEnds) {
    tarn_test::TempFolder folder;
    ::setenv("XDG_DATA_HOME", folder.path.c_str(), 1);
    auto* app = new LeavingApplication();
    tarn::runApplication(app);
    Value stored = Value::fromPlistFile(folder.file("Leaving/users.xml"));
    EXPECT_EQ(stored.get("users").at(0).get("save"), Value(app->exits));
    EXPECT_GE(app->exits, 2);
    // The folder goes with the test: the process's own at-exit save must not recreate it.
    delete UserManager::instance();
}

} // namespace
