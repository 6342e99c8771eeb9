/*
 * Checks how an application works with the files and shared objects around it: its data folder,
 * the device id and developer mode files, the scene reload on F5 and the work done before the main
 * loop. The fixture moves the process into a temporary working directory and points XDG_DATA_HOME
 * at a sibling folder, so relative names and data folder names resolve inside one temporary tree.
 * Table-driven cases rewrite the files and build a new application each time, because an
 * application keeps the first answer it read. Tests that touch process-wide objects such as the
 * resource cache put them back before they end.
 */
#include "core/Application.h"
#include "core/HostInfo.h"
#include "core/Keys.h"
#include "core/TempFolder.h"
#include "platform/Platform.h"
#include "render/Bitmap.h"
#include "render/HeadlessRender.h"
#include "scene/ResourceCache.h"
#include "scene/Scene.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

class FolderApp : public tarn::Application {
public:
    glm::vec2 designSize() override { return {1920.0f, 1080.0f}; }
    std::string dataFolderName() override { return "TallyTown"; }
    void setup() override {}
};

// Runs each case in a working directory and a per-user data folder of its own.
class ApplicationFiles : public testing::Test {
protected:
    // The old directory is saved before the move, since the teardown returns to it and one test
    // builds its fixture path from it. The environment has to be set before a test asks for the
    // data folder.
    void SetUp() override {
        previousDirectory = std::filesystem::current_path();
        std::filesystem::create_directories(work.path + "/cwd");
        std::filesystem::current_path(work.path + "/cwd");
        // The value is copied into a string because the setenv below may invalidate the pointer
        // that getenv returned.
        if (const char* xdg = std::getenv("XDG_DATA_HOME")) {
            previousXdg = xdg;
        }
        setenv("XDG_DATA_HOME", (work.path + "/data").c_str(), 1);
        // The last part must equal what FolderApp::dataFolderName returns, or the tests would
        // write their files where the application doesn't look.
        dataFolder = work.path + "/data/TallyTown";
        std::filesystem::create_directories(dataFolder);
    }
    void TearDown() override {
        // Leaves the temporary tree while it still exists: the work member is destroyed only after
        // TearDown has run.
        std::filesystem::current_path(previousDirectory);
        if (previousXdg) {
            setenv("XDG_DATA_HOME", previousXdg->c_str(), 1);
        }
    }

    tarn_test::TempFolder work;
    std::filesystem::path previousDirectory;
    std::optional<std::string> previousXdg;
    std::string dataFolder;
};

// Made current, the application hands its folder name and the platform's names to the layers below
// the platform (the players' file and the analytics client find their folder there); without one the
// per-user data folder itself is used.
TEST_F(ApplicationFiles, MadeCurrentItHandsItsFolderAndThePlatformsNamesDown) {
    tarn::HostInfo& host = tarn::HostInfo::instance();
    FolderApp app;
    tarn::setApplication(&app);
    EXPECT_EQ(host.dataFolderPath(), dataFolder);
    EXPECT_EQ(host.platformName(), "win");
    EXPECT_EQ(host.deviceName(), "");
    // The application is a local object, so it is withdrawn before it goes out of scope. The
    // folder then falls back to the parent, while the platform name stays.
    tarn::setApplication(nullptr);
    EXPECT_EQ(host.dataFolderPath(), work.path + "/data");
    EXPECT_EQ(host.platformName(), "win");
}

// An empty optional means the file is absent in that case, which differs from a file that is
// present with "-" or other text.
struct DeviceCase {
    const char* name;
    std::optional<std::string> inWorkingDirectory;
    std::optional<std::string> inDataFolder;
    std::string deviceId;
};

TEST_F(ApplicationFiles, DeviceIdComesFromTheWorkingDirectoryThenTheDataFolder) {
    const DeviceCase cases[] = {
        {"working directory wins", "iPad", "phone", "iPad"},  {"a dash defers", "-", "phone", "phone"},
        {"data folder only", std::nullopt, "phone", "phone"}, {"nowhere", std::nullopt, std::nullopt, "-"},
        {"no trimming", "tab\n", std::nullopt, "tab\n"},
    };
    for (const DeviceCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the previous round left, including the "changed" text written below.
        // Removing a file that isn't there is no error, so the first round passes too.
        std::filesystem::remove("device.txt");
        std::filesystem::remove(dataFolder + "/device.txt");
        if (c.inWorkingDirectory) {
            tarn_test::writeBytes("device.txt", *c.inWorkingDirectory);
        }
        if (c.inDataFolder) {
            tarn_test::writeBytes(dataFolder + "/device.txt", *c.inDataFolder);
        }
        FolderApp app;
        // Capture starts before the first getDeviceId call, as the log line checked at the end is
        // printed during these calls.
        testing::internal::CaptureStdout();
        EXPECT_EQ(app.getDeviceId(), c.deviceId);
        // Read once: a later change of the file is not seen.
        tarn_test::writeBytes("device.txt", "changed");
        EXPECT_EQ(app.getDeviceId(), c.deviceId);
        std::string log = testing::internal::GetCapturedStdout();
        EXPECT_NE(log.find("device: " + c.deviceId + "\n"), std::string::npos) << log;
    }
}

TEST_F(ApplicationFiles, DeveloperModeNeedsAOneAtTheStartOfTheFile) {
    // Only the first character counts: "1 please" turns the mode on, while " 1" with its leading
    // space does not. An empty file and a missing one both mean off.
    const struct {
        std::optional<std::string> content;
        bool on;
    } cases[] = {{"1", true},   {"1 please", true}, {"0", false},         {"yes", false},
                 {" 1", false}, {"", false},        {std::nullopt, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content ? "\"" + *c.content + "\"" : "missing");
        std::filesystem::remove(dataFolder + "/devmode.txt");
        if (c.content) {
            tarn_test::writeBytes(dataFolder + "/devmode.txt", *c.content);
        }
        FolderApp app;
        testing::internal::CaptureStdout();
        EXPECT_EQ(app.isDevMode(), c.on);
        // Writes the opposite answer, so the second isDevMode call would differ if the file were
        // read again.
        tarn_test::writeBytes(dataFolder + "/devmode.txt", c.on ? "0" : "1");
        EXPECT_EQ(app.isDevMode(), c.on);
        testing::internal::GetCapturedStdout();
    }
}

// A scene that writes down the keys it receives.
class KeyScene : public tarn::Scene {
public:
    using tarn::Scene::Scene;
    // Returning false means that a true result from the application's keyDown must come from the
    // reload and not from the scene.
    bool keyDown(int key) override {
        keys.push_back(key);
        return false;
    }
    std::vector<int> keys;
};

TEST_F(ApplicationFiles, F5ReloadsTheSceneFromAFreshFileOnlyInDeveloperMode) {
    const struct {
        const char* devmode;
        bool reloads;
    } cases[] = {{"1", true}, {"0", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("devmode ") + c.devmode);
        tarn_test::writeBytes(dataFolder + "/devmode.txt", c.devmode);
        tarn_test::writeBytes("screen.xml", "<scene name=\"s\"><container name=\"before\"/></scene>");
        // Both rounds use the name screen.xml, so a document cached in the first round would
        // otherwise be loaded in the second.
        tarn::ResourceCache::instance().clearXmlCache();
        FolderApp app;
        EXPECT_FALSE(app.keyDown(tarn::KEY_F5)) << "no scene, nothing to reload";
        auto scene = std::make_shared<KeyScene>(&app);
        app.setScene(scene);
        scene->load("screen.xml");
        // The file changes after the load, so the node names tell which text the scene was built
        // from: "before" for the first, "after" for a reload.
        tarn_test::writeBytes("screen.xml", "<scene name=\"s\"><container name=\"after\"/></scene>");

        testing::internal::CaptureStdout();
        EXPECT_EQ(app.keyDown(tarn::KEY_F5), c.reloads);
        app.keyDown(tarn::KEY_A);
        testing::internal::GetCapturedStdout();

        // The document cache is emptied first, or the reload would read the old text again.
        EXPECT_EQ(scene->findNode("after") != nullptr, c.reloads);
        EXPECT_EQ(scene->findNode("before") != nullptr, !c.reloads);
        // A reload consumes F5, so the scene sees only A. With developer mode off, F5 is passed on
        // like an ordinary key and both arrive in order.
        const std::vector<int> reached =
            c.reloads ? std::vector<int>{tarn::KEY_A} : std::vector<int>{tarn::KEY_F5, tarn::KEY_A};
        EXPECT_EQ(scene->keys, reached);
    }
    tarn::ResourceCache::instance().clearXmlCache();
}

TEST_F(ApplicationFiles, BeforeRunReadsTheTextureFormatsAndPassesTheFullscreenFlagOn) {
    tarn::ResourceCache& cache = tarn::ResourceCache::instance();
    tarn::HeadlessRender render;
    cache.setRenderer(&render);
    // The working directory is now the temporary one, so the fixture folder is reached through the
    // directory the test program started in.
    cache.setSearchPaths({(previousDirectory / "tests/fixtures/render").string()});
    // Starts from the opposite state, so the true checked below can only have been set by
    // beforeRun.
    tarn::Platform::instance().setFullscreen(false);

    FolderApp app;
    app.beforeRun();
    EXPECT_TRUE(tarn::Platform::instance().isFullscreen());
    std::shared_ptr<tarn::Texture> texture = cache.loadTexture("data/raw/square565.bin");
    ASSERT_TRUE(texture && texture->bitmap);
    // Shows that the format table was read during beforeRun: the raw file is loaded afterwards and
    // comes out as RGB565.
    EXPECT_EQ(texture->bitmap->format, tarn::PIXEL_FORMAT_RGB565);

    // The cache outlives this test but the renderer is a local, so its pointer must be taken out
    // before the function returns.
    cache.setSearchPaths({});
    cache.setRenderer(nullptr);
}

} // namespace
