#include "ScreenFixture.h"

#include "core/VM.h"
#include "screens/ConnectScene.h"
#include "screens/LoadScene.h"
#include "screens/MainScene.h"
#include "screens/PrestartScene.h"
#include "screens/ScreenSwitch.h"
#include "screens/SplashScene.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

class SplashScenes : public tarn_test::ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        // The loading screens these lead to find nothing to preload.
        cache.searchPaths = {tarn_test::screenFixture("load_scene/empty")};
    }
    template <typename SceneClass> std::weak_ptr<SceneClass> show() {
        auto scene = std::make_shared<SceneClass>(&app);
        app.setScene(scene);
        return scene;
    }
};

TEST_F(SplashScenes, StartPreloadMakesALoadingScreenFromWhicheverScreenIsShown) {
    std::weak_ptr<SplashScene> splash = show<SplashScene>();
    tarn::VM::execute("startPreload()");
    EXPECT_NE(current<LoadScene>(), nullptr);
    // The script's caller may be the splash itself: it goes at the next frame.
    EXPECT_FALSE(splash.expired());
    frame();
    EXPECT_TRUE(splash.expired());

    app.setScene(std::make_shared<tarn::Scene>(&app));
    tarn::VM::execute("startPreload()");
    EXPECT_NE(current<LoadScene>(), nullptr);
}

TEST_F(SplashScenes, EachClassRegistersItsFunctionOnlyOnce) {
    show<SplashScene>();
    bool replacementRan = false;
    tarn::VM::registerFunction("startPreload", std::function<void()>([&] { replacementRan = true; }));
    // A second splash screen leaves the name to whoever holds it now.
    show<SplashScene>();
    tarn::VM::execute("startPreload()");
    EXPECT_TRUE(replacementRan);
    EXPECT_NE(current<SplashScene>(), nullptr);
    // The splash screens register theirs once a process: the tests after this one in the same process
    // get back a function that does what theirs does, not one that points into this test's frame.
    tarn::VM::registerFunction("startPreload", std::function<void()>([] {
                                   tarn::Application* application = tarn::getApplication();
                                   switchScreen(application, std::make_shared<LoadScene>(application));
                               }));
}

TEST_F(SplashScenes, PlayFollowsTheClassWhoseFirstScreenEnteredLast) {
    show<ConnectScene>();
    tarn::VM::execute("play()");
    EXPECT_NE(current<MainScene>(), nullptr);

    show<PrestartScene>();
    tarn::VM::execute("play()");
    EXPECT_NE(current<LoadScene>(), nullptr);

    // The connect screen registered once already: "play" stays the pre-start screen's.
    show<ConnectScene>();
    tarn::VM::execute("play()");
    EXPECT_NE(current<LoadScene>(), nullptr);
}

TEST_F(SplashScenes, TheLayoutsLoadWithEveryFileFoundAndCallTheirFunctions) {
    cache.searchPaths = {};
    testing::internal::CaptureStdout();
    auto splash = std::make_shared<SplashScene>(&app);
    auto connect = std::make_shared<ConnectScene>(&app);
    auto prestart = std::make_shared<PrestartScene>(&app);
    const std::string output = testing::internal::GetCapturedStdout();
    EXPECT_EQ(output.find("File not found"), std::string::npos) << output;
    EXPECT_EQ(output.find("Can't open or parse"), std::string::npos) << output;
    EXPECT_EQ(connect->getScenePath(), prestart->getScenePath());
    EXPECT_TRUE(connect->findNode("Play"));
    EXPECT_TRUE(splash->findNode("slideshow"));
}

TEST_F(SplashScenes, ThePlayButtonPlays) {
    std::weak_ptr<ConnectScene> connect = show<ConnectScene>();
    // The pointer meets the nodes where the last frame drew them.
    renderer.beginFrame();
    connect.lock()->render();
    renderer.endFrame();
    // The middle of the button of the layout.
    connect.lock()->pointerDown({960.0f, 660.0f});
    connect.lock()->pointerUp({960.0f, 660.0f});
    frame();
    EXPECT_NE(current<MainScene>(), nullptr);
}

TEST_F(SplashScenes, TheSplashShowEndsOnTheLoadingScreen) {
    show<SplashScene>();
    EXPECT_TRUE(framesUntil([&] { return current<SplashScene>() == nullptr; }));
    EXPECT_TRUE(current<LoadScene>() != nullptr || current<MainScene>() != nullptr);
}

} // namespace
