#include "screens/PrestartScene.h"

#include "core/Application.h"
#include "core/VM.h"
#include "screens/LoadScene.h"
#include "screens/ScreenSwitch.h"

#include <functional>
#include <memory>

namespace {

bool playRegistered = false;

} // namespace

PrestartScene::PrestartScene(tarn::Application* application) : tarn::Scene(application) {
    load(kScenePath);
}

void PrestartScene::onEnterStage() {
    if (playRegistered) {
        return;
    }
    // Whatever screen is current when the layout's script calls it, the next screen follows.
    tarn::VM::registerFunction("play", std::function<void()>([] {
                                   tarn::Application* current = tarn::getApplication();
                                   // The caller is often the screen being left, which stays alive to the end
                                   // of the frame.
                                   switchScreen(current, std::make_shared<LoadScene>(current));
                               }));
    playRegistered = true;
}
