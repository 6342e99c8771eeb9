// The data files that are there but cannot be read, gathered once a run for the game to tell of.
#include "core/DocumentStore.h"
#include "core/TempFolder.h"
#include "core/Unprivileged.h"
#include "core/UnreadableFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

using tarn::DocumentStore;
using tarn::UnreadableFiles;
using Paths = std::vector<std::string>;

// A layout that is there but damaged is recorded, once however often it is read again; one that is
// missing or reads well is not.
TEST(UnreadableFilesTest, ALayoutThatIsThereButCannotBeReadIsRecordedOnce) {
    tarn_test::TempFolder folder;
    const struct {
        const char* name;
        const char* bytes; // null: nothing at the path; "/": a folder
        bool recorded;
    } cases[] = {
        {"missing.xml", nullptr, false},
        {"fine.xml", "<container><image w=\"4\"/></container>", false},
        {"empty.xml", "", true},
        {"cut.xml", "<container><image w=\"4\"/><te", true},
        {"not_xml.xml", "\x89PNG\r\n\x1a\n", true},
        {"folder.xml", "/", true},
    };
    UnreadableFiles& files = UnreadableFiles::instance();
    files.takeNew();
    Paths expected;
    for (const auto& c : cases) {
        const std::string path = folder.file(c.name);
        if (c.bytes && std::string(c.bytes) == "/") {
            std::filesystem::create_directory(path);
        } else if (c.bytes) {
            tarn_test::writeBytes(path, c.bytes);
        }
        if (c.recorded) {
            expected.push_back(path);
        }
    }
    testing::internal::CaptureStdout();
    for (int reading = 0; reading < 2; ++reading) {
        for (const auto& c : cases) {
            DocumentStore::instance().getXml(folder.file(c.name));
        }
        // Read again from the disk, as a screen read after another one is.
        DocumentStore::instance().clearXmlCache();
    }
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(files.takeNew(), expected);
    EXPECT_EQ(files.takeNew(), Paths{});
    for (const auto& c : cases) {
        EXPECT_EQ(files.contains(folder.file(c.name)), c.recorded) << c.name;
    }
}

// A layout its reader may not open is there all the same. Root opens it: this runs as an ordinary user.
TEST(UnreadableFilesTest, ALayoutThatMayNotBeOpenedIsRecorded) {
    tarn_test::TempFolder folder;
    const std::string path = folder.file("denied.xml");
    tarn_test::writeBytes(path, "<container/>");
    ::chmod(path.c_str(), 0);
    ::chmod(folder.path.c_str(), 0755);
    // What earlier tests of the program recorded is not this test's.
    UnreadableFiles::instance().takeNew();
    const int result = tarn_test::runWithoutPrivileges([&path] {
        testing::internal::CaptureStdout();
        const bool read = DocumentStore::instance().getXml(path) != nullptr;
        testing::internal::GetCapturedStdout();
        return read ? 1 : UnreadableFiles::instance().takeNew() == Paths{path} ? 0 : 2;
    });
    EXPECT_EQ(result, 0);
}

} // namespace
