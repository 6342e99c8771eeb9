// Runs the engine's run loop with a player until a signal ends it, for the run loop's signal tests.
// Prints "ready" at the first frame, "exit" from the application's exit hook (which stores a value in
// the player, as the game screen stores the running game) and "returned" once the loop has returned.
// The signals start at their default actions and unblocked, whatever the test's shell left.
#include "core/Application.h"
#include "core/DataSource.h"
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
    // A small window: its size and mode are nothing to the signals, and a smaller one is less of the
    // software renderer's memory to fill.
    glm::vec2 defaultWindowSize() override { return {320.0f, 180.0f}; }
    void setup() override {
        RecordingApplication::setup();
        tarn::UserManager::instance()->addUser("player");
        // The new player's setting would take the game to the full screen.
        tarn::UserManager::instance()->getDataSource("@settings.fullscreen")->setValue(tarn::Value(false));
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
    // Windowed from the start; the players' folder is the application's already when the setting is
    // written.
    tarn::setApplication(application);
    application->setFullscreen(false);
    tarn::runApplication(application);
    std::printf("returned\n");
    std::fflush(stdout);
    return 0;
}
