// The line that tells the player that progress cannot be saved.
#include "ScreenFixture.h"

#include "board/LevelFixtures.h"

#include "core/Event.h"
#include "core/EventManager.h"
#include "core/TempFolder.h"
#include "core/UnreadableFiles.h"
#include "render/DrawData.h"
#include "render/fonts/EasyFont.h"
#include "scene/Text.h"
#include "screens/LoadScene.h"
#include "screens/MainScene.h"
#include "screens/SaveNotice.h"
#include "screens/SplashScene.h"
#include "services/User.h"
#include "services/UserManager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using tarn::Node;

class SaveNoticeTest : public tarn_test::ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        // The files the tests before met are not this test's to tell.
        tarn::UnreadableFiles::instance().takeNew();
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

// A save that works again makes the failure's line untrue: it goes at once, and a later failure shows
// at once instead of waiting behind it. A failure waiting behind another line goes too.
TEST_F(SaveNoticeTest, AFailureIsToldNoLongerOnceASaveWorksAgain) {
    SaveNotice notice(manager.get());
    showScreen();
    breakTheFolder();
    earnGold(1);
    ASSERT_EQ(notice.words(), "Progress cannot be saved: Not a directory");
    mend();
    earnGold(2);
    EXPECT_EQ(notice.line(), nullptr) << "saving works again";

    // The profile file replaced by a folder: every save fails, for root as well, for another reason.
    std::filesystem::remove(usersFile());
    std::filesystem::create_directory(usersFile());
    earnGold(3);
    EXPECT_EQ(notice.words(), "Progress cannot be saved: Is a directory");
    std::filesystem::remove(usersFile());
    earnGold(4);
    EXPECT_EQ(notice.line(), nullptr);

    tarn_test::TempFolder data;
    const std::string font = data.file("data/fonts/cut.ttf");
    tarn::UnreadableFiles::instance().report(font);
    frame();
    ASSERT_EQ(notice.words(), SaveNotice::wordsForUnreadable(font));
    breakTheFolder();
    earnGold(5);
    mend();
    earnGold(6);
    std::vector<std::string> shown;
    for (float time = 0.0f; time < 2.0f * SaveNotice::kShownSeconds; time += 0.25f) {
        if (notice.line() && (shown.empty() || shown.back() != notice.words())) {
            shown.push_back(notice.words());
        }
        frame(0.25f);
    }
    EXPECT_EQ(shown, (std::vector<std::string>{SaveNotice::wordsForUnreadable(font)}));
}

// A players' file that could not be read is told on the first screen, naming the copy of it that was
// kept (the first name free, or the copy of the same bytes kept at an earlier start); a file read in
// part says that some players were left out; a file that no copy could be made of is not saved over,
// which its first save would tell again.
TEST_F(SaveNoticeTest, APlayersFileThatCouldNotBeReadIsToldNamingTheCopyKept) {
    const std::string whole = tarn_test::readBytes(usersFile());
    ASSERT_NE(whole.find("<string>Ann</string>"), std::string::npos);
    const std::string cut = whole.substr(0, whole.size() - 1) + "\n\x01junk";
    std::string leftOut = whole;
    leftOut.insert(leftOut.find("<array>") + 7, "<string>not a player</string>");
    const std::string newFile = "a new one begins.";
    enum Before { Nothing, OtherCopy, SameCopy, NoRoom };
    const struct {
        const char* name;
        std::string bytes;
        Before before;
        std::string words;
    } cases[] = {
        {"whole", whole, Nothing, ""},
        {"cut short", cut, Nothing,
         "The players' file could not be read: it was kept as users.xml.bad and " + newFile},
        {"another copy kept before", cut, OtherCopy,
         "The players' file could not be read: it was kept as users.xml.bad.1 and " + newFile},
        {"the same copy kept before", cut, SameCopy,
         "The players' file could not be read: it was kept as users.xml.bad and " + newFile},
        {"a player that is none", leftOut, Nothing,
         "Some players in the players' file could not be read: the file was kept as users.xml.bad."},
        {"no room for a copy", cut, NoRoom,
         "Progress cannot be saved: the damaged profile file could not be kept aside"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& entry : std::filesystem::directory_iterator(folder.path)) {
            if (entry.path().filename() != "users.xml") {
                std::filesystem::remove(entry.path());
            }
        }
        if (c.before == OtherCopy || c.before == SameCopy) {
            tarn_test::writeBytes(folder.file("users.xml.bad"), c.before == SameCopy ? c.bytes : "older");
        } else if (c.before == NoRoom) {
            tarn_test::writeBytes(folder.file("users.xml.bad"), "older");
            // Copies of that file: a stream of its own for each would take a buffer of fresh memory.
            for (int number = 1; number <= 1000; ++number) {
                std::filesystem::copy_file(folder.file("users.xml.bad"),
                                           folder.file("users.xml.bad." + std::to_string(number)));
            }
        }
        tarn_test::writeBytes(usersFile(), c.bytes);
        testing::internal::CaptureStdout();
        start();
        testing::internal::GetCapturedStdout();
        SaveNotice notice(manager.get());
        std::shared_ptr<tarn::Scene> screen = showScreen();
        EXPECT_EQ(notice.words(), c.words);
        if (c.words.empty()) {
            continue;
        }
        ASSERT_TRUE(notice.line());
        EXPECT_EQ(screen->getLastChild(), notice.line());
        for (float time = 0.0f; time <= SaveNotice::kShownSeconds; time += 0.5f) {
            frame(0.5f);
        }
        EXPECT_EQ(notice.line(), nullptr);
        // The first save after it: a file kept aside lets it work; one that is not saved over fails,
        // as told already.
        testing::internal::CaptureStdout();
        manager->addUser("Bo");
        manager->save();
        frame();
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(notice.line(), nullptr);
        EXPECT_EQ(manager->saveFailure().empty(), c.before != NoRoom);
        EXPECT_EQ(tarn_test::readBytes(usersFile()) == c.bytes, c.before == NoRoom);
    }
}

// The players' file with its list's key renamed, as at a start: the line comes up over the splash and
// stays through a loading screen longer than its time, both of which the player only watches, without
// spending its time there; it shows its whole time over the first screen that takes input, the name
// question, and then goes.
TEST_F(SaveNoticeTest, ALineToldAtTheStartShowsItsWholeTimeOnTheFirstScreenThatTakesInput) {
    manager->waitForWrites();
    std::string renamed = tarn_test::readBytes(usersFile());
    const size_t key = renamed.find("<key>users</key>");
    ASSERT_NE(key, std::string::npos);
    renamed.replace(key, 16, "<key>Users</key>");
    tarn_test::writeBytes(usersFile(), renamed);
    testing::internal::CaptureStdout();
    start();
    // The loading screen finds nothing to preload, and waits for the players until the test says.
    manager->setLoadedForTesting(false);
    cache.searchPaths = {tarn_test::screenFixture("load_scene/empty")};
    app.setScene(std::make_shared<SplashScene>(&app));
    SaveNotice notice(manager.get());
    frame();
    testing::internal::GetCapturedStdout();
    const std::string told =
        "The players' file could not be read: it was kept as users.xml.bad and a new one begins.";
    ASSERT_EQ(notice.words(), told);
    EXPECT_EQ(app.getScene()->getLastChild(), notice.line()) << "shown over the splash already";

    float splash = 0.0f;
    ASSERT_TRUE(framesUntil([&] {
        splash += 1.0f / 60.0f;
        return current<LoadScene>() != nullptr;
    }));
    // The splash's show runs for seconds.
    EXPECT_GT(splash, 2.0f);
    for (float time = 0.0f; time < SaveNotice::kShownSeconds; time += 1.0f / 60.0f) {
        frame();
    }
    ASSERT_NE(current<LoadScene>(), nullptr);
    EXPECT_EQ(notice.words(), told);
    EXPECT_EQ(app.getScene()->getLastChild(), notice.line()) << "shown over the loading screen";
    manager->setLoadedForTesting(true);
    testing::internal::CaptureStdout();
    frame();
    testing::internal::GetCapturedStdout();
    ASSERT_NE(current<MainScene>(), nullptr);
    EXPECT_EQ(app.getScene()->getCurrentState(), "new_user");
    for (float time = 0.0f; time < SaveNotice::kShownSeconds - 0.5f; time += 1.0f / 60.0f) {
        frame();
    }
    EXPECT_EQ(notice.words(), told);
    ASSERT_TRUE(notice.line());
    EXPECT_EQ(notice.line()->getParent(), app.getScene());
    for (float time = 0.0f; time < 1.0f; time += 1.0f / 60.0f) {
        frame();
    }
    EXPECT_EQ(notice.line(), nullptr);
}

// Each file that is there but cannot be read is told once, naming it; one met while another line shows
// waits for its turn.
TEST_F(SaveNoticeTest, EachUnreadableFileIsToldOnceInItsTurn) {
    tarn::UnreadableFiles& files = tarn::UnreadableFiles::instance();
    SaveNotice notice(manager.get());
    showScreen();
    ASSERT_EQ(notice.line(), nullptr);
    tarn_test::TempFolder data;
    const std::string font = data.file("data/fonts/cut.ttf");
    const std::string layout = data.file("data/scenes/cut.xml");
    files.report(font);
    files.report(layout);
    files.report(font);
    frame();
    ASSERT_TRUE(notice.line());
    EXPECT_EQ(words(notice.line()), "Can't read " + font + ": text may be missing");
    std::vector<std::string> shown;
    for (float time = 0.0f; time < 3.0f * SaveNotice::kShownSeconds; time += 0.25f) {
        if (notice.line() && (shown.empty() || shown.back() != notice.words())) {
            shown.push_back(notice.words());
        }
        files.report(font);
        frame(0.25f);
    }
    EXPECT_EQ(shown,
              (std::vector<std::string>{"Can't read " + font + ": text may be missing",
                                        "Can't read " + layout + ": parts of the screen may be missing"}));
    EXPECT_EQ(notice.line(), nullptr);
}

// The line's own layout or its font cut short: the words still show, in the engine's built-in face, and
// the layout that could not be read is told of in its turn. With both whole the layout's line shows.
TEST_F(SaveNoticeTest, WhereItsLayoutOrFontCannotBeReadTheLineIsDrawnInTheBuiltInFace) {
    const std::string layout = tarn_test::readBytes(SaveNotice::kLayoutFile);
    const std::string fontBytes = tarn_test::readBytes("data/fonts/clearsans_medium.ttf");
    enum Damage { None, Layout, Font };
    const struct {
        const char* name;
        Damage damage;
    } cases[] = {{"whole", None}, {"layout cut short", Layout}, {"font cut short", Font}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        tarn_test::TempFolder work;
        std::filesystem::create_directories(work.file("data/scenes"));
        std::filesystem::create_directories(work.file("data/fonts"));
        // Files are told of once a run, and fonts kept for the run: each run cuts files of its own.
        const std::string cutFont = "cut_" + std::filesystem::path(work.path).filename().string() + ".ttf";
        std::string caseLayout = layout;
        if (c.damage == Layout) {
            caseLayout = layout.substr(0, layout.size() / 2);
        } else if (c.damage == Font) {
            caseLayout.replace(caseLayout.find("clearsans_medium.ttf"), 20, cutFont);
        }
        tarn_test::writeBytes(work.file(SaveNotice::kLayoutFile), caseLayout);
        tarn_test::writeBytes(work.file("data/fonts/clearsans_medium.ttf"), fontBytes);
        tarn_test::writeBytes(work.file("data/fonts/" + cutFont), fontBytes.substr(0, 3000));
        const std::string toldNext = c.damage == Layout ? work.file(SaveNotice::kLayoutFile)
                                     : c.damage == Font ? "data/fonts/" + cutFont
                                                        : "";
        tarn_test::WorkingDirectory inWork(work.path);
        cache.searchPaths = {work.path};
        cache.clearXmlCache();
        tarn::UnreadableFiles::instance().takeNew();
        testing::internal::CaptureStdout();
        SaveNotice notice(manager.get());
        std::shared_ptr<tarn::Scene> screen = showScreen();
        notice.tell("Progress cannot be saved: No space left on device");
        frame();
        testing::internal::GetCapturedStdout();
        auto text = notice.line()
                        ? std::dynamic_pointer_cast<tarn::Text>(notice.line()->findChild("text", true))
                        : nullptr;
        if (!text) {
            ADD_FAILURE() << "no line of words";
            continue;
        }
        EXPECT_EQ(screen->getLastChild(), notice.line());
        EXPECT_EQ(text->getText(), "Progress cannot be saved: No space left on device");
        const bool builtIn = std::dynamic_pointer_cast<tarn::EasyFont>(text->getFont()) != nullptr;
        EXPECT_EQ(builtIn, c.damage != None);
        // Drawn: the words take room in the face they are drawn in.
        renderer.beginFrame();
        screen->render();
        renderer.endFrame();
        EXPECT_TRUE(text->getFont() && text->getFont()->measureText(text->getText()).x > 0.0f);
        EXPECT_TRUE(text->getDrawData() && !text->getDrawData()->batches.empty());
        for (float time = 0.0f; time <= SaveNotice::kShownSeconds; time += 0.5f) {
            frame(0.5f);
        }
        if (!toldNext.empty()) {
            EXPECT_EQ(notice.words(), SaveNotice::wordsForUnreadable(toldNext));
        } else {
            EXPECT_EQ(notice.line(), nullptr);
        }
    }
}

} // namespace
