// The line that tells the player that progress cannot be saved.
#include "ScreenFixture.h"

#include "core/Event.h"
#include "core/EventManager.h"
#include "core/TempFolder.h"
#include "scene/Text.h"
#include "screens/SaveNotice.h"
#include "services/User.h"
#include "services/UserManager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace {

using tarn::Node;

class SaveNoticeTest : public tarn_test::ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        manager->addUser("Ann");
        frame();
    }

    void TearDown() override {
        if (std::filesystem::is_regular_file(folder.path)) {
            mend();
        }
        ScreenTest::TearDown();
    }

    // A file where the data folder (here the profile file's folder) should be: every save fails, for
    // root as well.
    void breakTheFolder() {
        std::filesystem::rename(folder.path, folder.path + ".aside");
        tarn_test::writeBytes(folder.path, "not a folder");
    }
    void mend() {
        std::filesystem::remove(folder.path);
        std::filesystem::rename(folder.path + ".aside", folder.path);
    }

    void earnGold(int64_t amount) {
        manager->getSelectedUser()->getResourceCounter("gold").setAmount(amount);
        frame();
    }

    std::shared_ptr<tarn::Scene> showScreen() {
        auto scene = std::make_shared<tarn::Scene>(&app);
        scene->setSize(glm::vec2(1920.0f, 1080.0f));
        app.setScene(scene);
        frame();
        return scene;
    }

    static std::string words(const std::shared_ptr<Node>& line) {
        auto text = std::dynamic_pointer_cast<tarn::Text>(line->findChild("text", true));
        return text ? text->getText() : std::string("(no text)");
    }
};

// Told on the screen that is up, once for as long as saving fails, with the system's reason; taken
// along to the next screen; gone after its time; told again when saving fails again after it worked.
TEST_F(SaveNoticeTest, AFailedSaveIsToldOnceOnTheScreenAndGoesAlongToTheNextOne) {
    SaveNotice notice(manager.get());
    std::shared_ptr<tarn::Scene> first = showScreen();
    earnGold(1);
    EXPECT_EQ(notice.line(), nullptr) << "nothing to tell while saving works";

    breakTheFolder();
    earnGold(2);
    std::shared_ptr<Node> line = notice.line();
    ASSERT_TRUE(line);
    EXPECT_EQ(words(line), "Progress cannot be saved: Not a directory");
    EXPECT_EQ(first->getLastChild(), line) << "over everything on the screen";
    earnGold(3);
    EXPECT_EQ(notice.line(), line) << "told once, not at every save";

    // What lies beneath the line still takes its press.
    int presses = 0;
    auto beneath = std::make_shared<Node>();
    beneath->setSize(glm::vec2(1920.0f, 200.0f));
    tarn::EventManager::instance().addCallback(beneath.get(), typeid(tarn::MouseDownEvent),
                                               [&presses](tarn::Event*) { ++presses; });
    std::shared_ptr<tarn::Scene> second = showScreen();
    second->addChild(beneath);
    frame();
    EXPECT_EQ(second->getLastChild(), line) << "taken along to the next screen, over what it adds";
    EXPECT_EQ(line->getParent(), second);
    renderer.beginFrame();
    second->render();
    renderer.endFrame();
    second->pointerDown({960.0f, 60.0f});
    second->pointerUp({960.0f, 60.0f});
    frame();
    EXPECT_EQ(presses, 1);

    for (float shown = 0.0f; shown < SaveNotice::kShownSeconds + 0.5f; shown += 1.0f / 60.0f) {
        frame();
    }
    EXPECT_EQ(notice.line(), nullptr);
    EXPECT_EQ(line->getParent(), nullptr);

    // The next save works again; a later failure is a new one, told again.
    mend();
    earnGold(4);
    EXPECT_EQ(notice.line(), nullptr);
    breakTheFolder();
    earnGold(5);
    ASSERT_TRUE(notice.line());
    EXPECT_EQ(notice.line()->getParent(), second);
}

} // namespace
