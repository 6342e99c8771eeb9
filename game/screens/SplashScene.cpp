#include "screens/SplashScene.h"

#include "core/Application.h"
#include "core/VM.h"
#include "screens/LoadScene.h"
#include "screens/ScreenSwitch.h"

#include <functional>
#include <memory>

namespace {

bool preloadRegistered = false;

} // namespace

SplashScene::SplashScene(tarn::Application* application) : tarn::Scene(application) {
    load(kScenePath);
}

void SplashScene::onEnterStage() {
    if (preloadRegistered) {
        return;
    }
    // Whatever screen is current when the layout's script calls it, the next screen follows.
    tarn::VM::registerFunction("startPreload", std::function<void()>([] {
                                   tarn::Application* current = tarn::getApplication();
                                   // The caller is often the screen being left, which stays alive to the end
                                   // of the frame.
                                   switchScreen(current, std::make_shared<LoadScene>(current));
                               }));
    preloadRegistered = true;
}
