#include "screens/ScreenSwitch.h"

#include "core/Application.h"
#include "core/Scheduleable.h"
#include "core/Scheduler.h"
#include "scene/Scene.h"

#include <utility>
#include <vector>

namespace {

// Holds the screens left during a frame until the scheduler's next pass.
class LeftScreens : public tarn::Scheduleable {
public:
    void keep(std::shared_ptr<tarn::Scene> screen) {
        screens.push_back(std::move(screen));
        if (!scheduled) {
            scheduled = true;
            tarn::Scheduler::instance().add(this);
        }
    }

    void onUpdate(float) override {
        tarn::Scheduler::instance().remove(this);
        scheduled = false;
        // Moved out first: a screen's destruction may switch screens and keep another one here.
        std::vector<std::shared_ptr<tarn::Scene>> leaving;
        leaving.swap(screens);
    }

private:
    std::vector<std::shared_ptr<tarn::Scene>> screens;
    bool scheduled = false;
};

LeftScreens& leftScreens() {
    // Never destroyed: the scheduler points at it.
    static LeftScreens* kept = new LeftScreens();
    return *kept;
}

} // namespace

void replaceScreen(tarn::Application* application, std::shared_ptr<tarn::Scene> next) {
    std::shared_ptr<tarn::Scene> leaving = application->getScene();
    application->setScene(std::move(next));
    if (leaving) {
        leftScreens().keep(std::move(leaving));
    }
}
