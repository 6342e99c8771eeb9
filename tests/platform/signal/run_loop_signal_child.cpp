// Runs the engine's run loop with a player until a signal ends it, for the run loop's signal tests.
// Prints "ready" at the first frame, "exit" from the application's exit hook (which stores a value in
// the player, as the game screen stores the running game) and "returned" once the loop has returned.
// The signals start at their default actions and unblocked, whatever the test's shell left.
#include "core/Value.h"
#include "platform/RecordingApplication.h"
#include "platform/RunLoop.h"
#include "services/User.h"
#include "services/UserManager.h"

#include <csignal>
#include <cstdio>

namespace {

class SignalledApplication : public tarn_test::RecordingApplication {
public:
    std::string dataFolderName() override { return "Signalled"; }
    void setup() override {
        RecordingApplication::setup();
        tarn::UserManager::instance()->addUser("player");
        keepWindowedForTheNewPlayer();
    }
    void update(float dt) override {
        RecordingApplication::update(dt);
        if (!announced) {
            announced = true;
            std::printf("ready\n");
            std::fflush(stdout);
        }
    }
    void onExit() override {
        RecordingApplication::onExit();
        tarn::UserManager::instance()->getSelectedUser()->setValue(tarn::Value("stored at exit"), "save");
        std::printf("exit\n");
        std::fflush(stdout);
    }

private:
    bool announced = false;
};

} // namespace

int main() {
    for (int which : {SIGHUP, SIGINT, SIGQUIT, SIGTERM}) {
        std::signal(which, SIG_DFL);
    }
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    auto* application = new SignalledApplication();
    // The window's size and mode are nothing to the signals.
    application->startSmallAndWindowed();
    tarn::runApplication(application);
    std::printf("returned\n");
    std::fflush(stdout);
    return 0;
}
