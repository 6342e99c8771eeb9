/*
 * Checks how Config looks up dotted keys in a loaded property list and how it finds that list on
 * disk. The tests share one Config object, so each load replaces what the last one left, and a
 * test that loads something else ends by loading the fixture again. The last test also changes the
 * search folders of the shared ResourceCache and empties them before that reload.
 */
#include "core/Config.h"
#include "scene/ResourceCache.h"

#include "TempFolder.h"

#include <filesystem>

#include <gtest/gtest.h>

namespace {

using tarn::Config;
using tarn::Value;

TEST(Config, DottedKeysStepThroughDictionaries) {
    Config& config = Config::instance();
    EXPECT_EQ(&config, &Config::instance());
    config.load("tests/fixtures/core/config.plist");
    EXPECT_EQ(config.get("music.menu"), Value("a.ogg"));
    EXPECT_TRUE(config.get("music.game").isNil());
    EXPECT_EQ(config.get("music").getKind(), Value::DICT);
    EXPECT_EQ(config.get("music").keys(), std::vector<std::string>{"menu"});
    // A piece met by a value that is no DICT is passed over; arrays are not indexed.
    EXPECT_EQ(config.get("a.b"), Value(5));
    EXPECT_EQ(config.get("list.0").getKind(), Value::ARRAY);
    EXPECT_TRUE(config.get("nothing.music.menu").isNil());
    // Compares addresses: a lookup that finds nothing returns a reference to the one shared nil,
    // not a new object.
    EXPECT_EQ(&config.get("nothing"), &Value::sharedNil());
    EXPECT_EQ(config.get("").getKind(), Value::NIL);
}

TEST(Config, MissingFileGivesNilForEveryKey) {
    Config& config = Config::instance();
    testing::internal::CaptureStdout();
    config.load("tests/fixtures/core/no-such-config.plist");
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "File not found: tests/fixtures/core/no-such-config.plist\n");
    EXPECT_TRUE(config.get("music.menu").isNil());
    EXPECT_TRUE(config.get("a").isNil());
    config.load("tests/fixtures/core/config.plist");
    EXPECT_EQ(config.get("a"), Value(5));
}

TEST(Config, TheFileIsFoundThroughTheSearchFolders) {
    tarn_test::TempFolder variant;
    std::filesystem::create_directories(variant.file("data"));
    tarn_test::writeBytes(variant.file("data/config.plist"),
                          "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
                          "\t<key>a</key>\n\t<integer>7</integer>\n</dict>\n</plist>\n");
    tarn::ResourceCache& cache = tarn::ResourceCache::instance();
    cache.setSearchPaths({variant.path, "."});
    Config& config = Config::instance();
    // Without a path the file comes from the search folders, where the variant stands before ".",
    // so 7 is read instead of the fixture's 5.
    config.load();
    EXPECT_EQ(config.get("a"), Value(7));
    cache.setSearchPaths({});
    config.load("tests/fixtures/core/config.plist");
}

} // namespace
