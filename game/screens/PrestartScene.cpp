#include "screens/PrestartScene.h"

#include "core/Application.h"
#include "core/VM.h"
#include "screens/LoadScene.h"

#include <functional>
#include <memory>

namespace {

bool registered = false;

} // namespace

PrestartScene::PrestartScene(tarn::Application* application) : tarn::Scene(application) {
    load(kScenePath);
}

void PrestartScene::onEnterStage() {
    if (registered) {
        return;
    }
    // Whatever screen is current when the layout's script calls it, the next screen follows.
    tarn::VM::registerFunction("play", std::function<void()>([] {
        tarn::Application* current = tarn::getApplication();
        // The caller may be the screen being replaced: it stays alive until the call is over.
        std::shared_ptr<tarn::Scene> leaving = current->getScene();
        current->setScene(std::make_shared<LoadScene>(current));
    }));
    registered = true;
}
