#include "core/Application.h"
#include "core/Scheduler.h"
#include "render/BaseRender.h"
#include "render/HeadlessRender.h"
#include "scene/Scene.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

class SceneApp : public tarn::Application {
public:
    glm::vec2 designSize() override { return {1920.0f, 1080.0f}; }
    void setup() override {}
};

// A screen that hands the application its successor from inside its own frame update, then goes on
// using its own members, as a screen's script or key handler does after switching screens.
class LeavingScene : public tarn::Scene {
public:
    LeavingScene(tarn::Application* application, std::shared_ptr<tarn::Scene> next)
        : tarn::Scene(application), next(std::move(next)) {}

    void onEnterStage() override { tarn::Scheduler::instance().add(this); }
    void onExitStage() override { tarn::Scheduler::instance().remove(this); }
    void onUpdate(float) override {
        if (next) {
            application->setScene(next);
            next.reset();
            ++leftCount;
        }
    }

    std::shared_ptr<tarn::Scene> next;
    int leftCount = 0;
};

class ApplicationSceneTest : public testing::Test {
protected:
    void SetUp() override { tarn::BaseRender::setCurrent(&render); }
    void TearDown() override { tarn::BaseRender::setCurrent(nullptr); }

    tarn::HeadlessRender render;
    SceneApp app;
};

TEST_F(ApplicationSceneTest, AScreenReplacedFromItsOwnUpdateLivesToTheEndOfTheFrame) {
    auto following = std::make_shared<tarn::Scene>(&app);
    auto leaving = std::make_shared<LeavingScene>(&app, following);
    app.setScene(leaving);
    std::weak_ptr<tarn::Scene> left = leaving;
    leaving.reset();

    // Under the address sanitizer, a screen freed inside its own handler fails here.
    app.update(1.0f / 60.0f);
    EXPECT_EQ(app.getScene(), following);
    EXPECT_TRUE(left.expired()) << "released once the frame is over";
}

TEST_F(ApplicationSceneTest, AScreenReplacedOutsideAFrameIsReleasedAtTheEndOfTheNext) {
    auto first = std::make_shared<tarn::Scene>(&app);
    app.setScene(first);
    std::weak_ptr<tarn::Scene> left = first;
    first.reset();
    app.setScene(std::make_shared<tarn::Scene>(&app));
    EXPECT_FALSE(left.expired()) << "an input handler of its own may still be running";
    app.update(1.0f / 60.0f);
    EXPECT_TRUE(left.expired());
}

} // namespace
