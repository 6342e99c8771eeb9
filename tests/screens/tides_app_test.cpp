/*
 * Checks how TidesApp turns a device identifier into a design size, a list of data folders and a
 * splash choice, and what its setup() then puts on the screen. The table test calls static
 * functions alone; the fixture tests construct a TidesApp, whose constructor extends the search
 * paths of the shared resource cache and settles the global showSplash. Tests that run setup()
 * first make their local object the current application, and hand the role back to the fixture's
 * app before that object is destroyed.
 */
#include "ScreenFixture.h"

#include "board/LevelFixtures.h"

#include "core/Config.h"
#include "platform/Platform.h"
#include "scene/Text.h"
#include "scene/UiDefaults.h"
#include "screens/BuildSwitches.h"
#include "screens/LoadScene.h"
#include "screens/SaveNotice.h"
#include "screens/SplashScene.h"
#include "screens/TidesApp.h"
#include "services/User.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using Folders = std::vector<std::string>;

const char* const kPortals = "data_variants/portals";

// One identifier with the answers expected for it; `splash` is the opposite of what skipsSplash()
// returns.
struct DeviceCase {
    const char* deviceId;
    glm::vec2 designSize;
    bool splash;
    // After the portals folder of this build.
    Folders folders;
};

TEST(TidesAppDevices, DesignSizeFoldersAndSplashFollowTheDevicesPrefix) {
    const Folders emscripten = {"data_variants/emscripten"};
    // Vectors compare element by element, so the order of the folders is checked too, from the
    // most specific to the general one.
    const Folders mobile = {"data_variants/emscripten_mobile", "data_variants/emscripten_demo",
                            "data_variants/emscripten"};
    // Rows with a common beginning pin down which prefix wins: html_mobile, html_ipad, html_demo
    // and html5 all start with "html" but expect different sizes or folders.
    const DeviceCase cases[] = {
        {"-", {1920, 1080}, true, {}},
        {"iPhone5s", {640, 1136}, false, {"data_variants/ios"}},
        {"iPhone4", {640, 960}, false, {"data_variants/ios"}},
        {"iPad2", {768, 1024}, false, {"data_variants/ios"}},
        {"html_mobile", {640, 960}, true, mobile},
        {"html_ipad", {768, 1024}, true, mobile},
        {"html_demo", {1920, 1080}, true, {"data_variants/emscripten_demo", "data_variants/emscripten"}},
        {"html5", {1920, 1080}, true, emscripten},
        {"tvos", {1920, 1080}, true, {"data_variants/tvos", "data_variants/iaps", kPortals}},
        {"macbook", {1920, 1080}, true, {"data_variants/iaps", kPortals}},
        // Prefixes are compared exactly: case counts and a shorter identifier never matches.
        {"iphone5", {1920, 1080}, true, {}},
        {"iPhon", {1920, 1080}, true, {}},
        {"HTML5", {1920, 1080}, true, {}},
        {"htm", {1920, 1080}, true, {}},
        {"", {1920, 1080}, true, {}},
    };
    for (const DeviceCase& c : cases) {
        SCOPED_TRACE(c.deviceId);
        EXPECT_EQ(TidesApp::designSizeFor(c.deviceId), c.designSize);
        EXPECT_EQ(TidesApp::skipsSplash(c.deviceId), !c.splash);
        // With true the portals folder goes in front, and a repeat is kept: "tvos" expects
        // portals, tvos, iaps, portals. With false the row's own list is the whole answer.
        Folders expected = {kPortals};
        expected.insert(expected.end(), c.folders.begin(), c.folders.end());
        EXPECT_EQ(TidesApp::variantFoldersFor(c.deviceId, true), expected);
        EXPECT_EQ(TidesApp::variantFoldersFor(c.deviceId, false), c.folders);
    }
}

class TidesAppTest : public tarn_test::ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        assignBuildSwitches();
        tarn::Config::instance().load(tarn_test::screenFixture("load_scene/config/config.plist"));
    }
    // The configuration and the build switches are process-wide and tests here overwrite them, as
    // with multipleUsers = false, so both are set again or the next test would inherit them.
    void TearDown() override {
        tarn::Config::instance().load();
        assignBuildSwitches();
        ScreenTest::TearDown();
    }
};

TEST_F(TidesAppTest, WithoutADeviceFileTheGameIsTheDesktopPortalsBuild) {
    // Copied before the constructor runs, because that is what appends to the list.
    const Folders before = cache.searchPaths;
    TidesApp tides;
    Folders expected = before;
    expected.push_back(kPortals);
    EXPECT_EQ(cache.searchPaths, expected);
    EXPECT_TRUE(showSplash);
    EXPECT_EQ(tides.designSize(), glm::vec2(1920, 1080));
    EXPECT_EQ(tides.windowTitle(), "Tally Town Vadudevir");
    EXPECT_EQ(tides.dataFolderName(), "TallyTown");
}

TEST_F(TidesAppTest, APhoneFromTheDeviceFileStartsWithoutTheSplashOnItsOwnFolders) {
    tarn_test::TempFolder device;
    tarn_test::writeBytes(device.file("device.txt"), "iPhone5s");
    // Must be in place before TidesApp is constructed, since device.txt is looked up from the
    // working directory. Declared after `device`, it is also destroyed first.
    tarn_test::WorkingDirectory inDevice(device.path);
    const Folders before = cache.searchPaths;
    TidesApp tides;
    Folders expected = before;
    expected.insert(expected.end(), {kPortals, "data_variants/ios"});
    EXPECT_EQ(cache.searchPaths, expected);
    EXPECT_FALSE(showSplash);
    EXPECT_EQ(tides.designSize(), glm::vec2(640, 1136));
}

TEST_F(TidesAppTest, ANewPlayerGetsTheStartingResourcesOnce) {
    // Installed before addUser(), which is what triggers the grant.
    manager->setUserAddedCallback(&TidesApp::giveStartingResources);
    manager->addUser("Ann");
    tarn::User* ann = manager->getSelectedUser();
    struct Row {
        const char* resource;
        long long amount;
    };
    // The fixture configures no lives: a missing key gives nothing.
    const Row rows[] = {{"gold", 250}, {"undo", 3}, {"hammer", 2}, {"freeze", 1}, {"lives", 0}};
    // The first round checks the grant made through the callback, then asks for it again directly;
    // the second round must still find 250 gold, not 500, because the mark on the user stops a
    // repeat.
    for (int round = 0; round < 2; ++round) {
        for (const Row& row : rows) {
            SCOPED_TRACE(row.resource);
            EXPECT_EQ(ann->getResourceCounter(row.resource).getAmount(), row.amount);
        }
        EXPECT_EQ(ann->getValue(TidesApp::kInitialResourcesGiven), tarn::Value(true));
        TidesApp::giveStartingResources(ann);
    }
    // The mark is kept in the profile file.
    start();
    ASSERT_NE(manager->getSelectedUser(), nullptr);
    EXPECT_EQ(manager->getSelectedUser()->getValue(TidesApp::kInitialResourcesGiven), tarn::Value(true));
    EXPECT_EQ(manager->getSelectedUser()->getResourceCounter("gold").getAmount(), 250);
}

TEST_F(TidesAppTest, SetUpShowsTheFirstScreenOfTheSwitchAndInstallsTheFont) {
    cache.searchPaths = {tarn_test::screenFixture("load_scene/empty")};
    for (bool splash : {true, false}) {
        SCOPED_TRACE(splash);
        TidesApp tides;
        tarn::setApplication(&tides);
        // Set after the constructor, which would overwrite it, and before setup(), which reads it
        // to choose the screen.
        showSplash = splash;
        tides.setup();
        // A cast to the wrong type gives null, so the two checks together demand one screen and
        // rule out the other.
        EXPECT_EQ(dynamic_cast<SplashScene*>(tides.getScene().get()) != nullptr, splash);
        EXPECT_EQ(dynamic_cast<LoadScene*>(tides.getScene().get()) != nullptr, !splash);
        EXPECT_EQ(tarn::UiDefaults::instance().font, cache.getFont(TidesApp::kUiFont, TidesApp::kUiFontSize));
        // With several players allowed, nobody is made up.
        EXPECT_TRUE(manager->getUsers().empty());
        // `tides` dies at the end of this round, so its screen is replaced and the global
        // application pointer moved off it first; otherwise that pointer would dangle.
        tides.setScene(std::make_shared<tarn::Scene>(&tides));
        tarn::setApplication(&app);
    }
}

TEST_F(TidesAppTest, ASinglePlayerBuildMakesTheOnePlayerWithTheStartingResources) {
    cache.searchPaths = {tarn_test::screenFixture("load_scene/empty")};
    multipleUsers = false;
    TidesApp tides;
    tarn::setApplication(&tides);
    tides.setup();
    // Stops the test here on failure, as the lines below dereference the selected user.
    ASSERT_EQ(manager->getUsers().size(), 1u);
    EXPECT_EQ(manager->getSelectedUser()->name, TidesApp::kSingleUserName);
    // The test installs no callback itself, so the gold shows that setup() arranges the grant
    // before it adds the player.
    EXPECT_EQ(manager->getSelectedUser()->getResourceCounter("gold").getAmount(), 250);
    tides.setScene(std::make_shared<tarn::Scene>(&tides));
    tarn::setApplication(&app);
}

// Where no lock can keep a second copy of the game from the profile, the first screen says so once,
// over everything else; where the lock holds, nothing is said.
TEST_F(TidesAppTest, AFolderThatCannotBeLockedIsSaidOnceOnTheFirstScreen) {
    cache.searchPaths = {tarn_test::screenFixture("load_scene/empty")};
    tarn_test::TempFolder data;
    const std::string previous = std::getenv("XDG_DATA_HOME") ? std::getenv("XDG_DATA_HOME") : "";
    setenv("XDG_DATA_HOME", data.path.c_str(), 1);
    // A file where the folder should be: no lock, for root as well.
    tarn_test::writeBytes(data.file("Unlockable"), "not a folder");
    for (const char* folder : {"Unlockable", "Lockable"}) {
        SCOPED_TRACE(folder);
        // Keeps whatever the claim prints out of the test's output; the captured text is dropped.
        testing::internal::CaptureStdout();
        // The claim succeeds even where no lock can be had, so the game still starts and the
        // notice is the sole difference between the two folders.
        ASSERT_TRUE(tarn::Platform::instance().claimDataFolder(folder));
        testing::internal::GetCapturedStdout();
        const bool unguarded = std::string(folder) == "Unlockable";
        TidesApp tides;
        tarn::setApplication(&tides);
        tides.setup();
        frame();
        // The last child is the one drawn over its siblings. A missing child or text leaves `text`
        // null, which counts as no notice, the result expected for "Lockable".
        std::shared_ptr<tarn::Node> top = tides.getScene()->getLastChild();
        auto text = top ? std::dynamic_pointer_cast<tarn::Text>(top->findChild("text", true)) : nullptr;
        EXPECT_EQ(text && text->getText() == SaveNotice::kUnguardedWords, unguarded);
        tides.setScene(std::make_shared<tarn::Scene>(&tides));
        tarn::setApplication(&app);
    }
    setenv("XDG_DATA_HOME", previous.c_str(), 1);
}

} // namespace
