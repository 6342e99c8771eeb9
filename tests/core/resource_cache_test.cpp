#include "TempFolder.h"
#include "core/ResourceCache.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <filesystem>
#include <string>
#include <vector>

using tarn::ResourceCache;
using tarn_test::TempFolder;
using tarn_test::writeBytes;

namespace {

// The cache is a process-wide singleton: each test starts it on folders of its own and no documents.
class ResourceCacheTest : public testing::Test {
protected:
    void SetUp() override {
        cache.setSearchPaths({});
        cache.clearXmlCache();
    }
    void TearDown() override {
        cache.setSearchPaths({});
        cache.clearXmlCache();
    }
    // Writes a file under the temporary folder, creating its folders.
    std::string put(const std::string& relative, const std::string& bytes) {
        const std::string path = folder.file(relative);
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        writeBytes(path, bytes);
        return path;
    }

    ResourceCache& cache = ResourceCache::instance();
    TempFolder folder;
};

struct ResolveCase {
    const char* name;
    bool inA;
    bool inB;
    const char* expected; // relative to the temporary folder, or as given when it starts with "data"
};

class ResolvePathTest : public ResourceCacheTest, public testing::WithParamInterface<ResolveCase> {};

TEST_P(ResolvePathTest, FirstSearchFolderHoldingTheFileWins) {
    const ResolveCase& c = GetParam();
    std::filesystem::create_directories(folder.file("A"));
    std::filesystem::create_directories(folder.file("B"));
    if (c.inA) {
        put("A/data/x.png", "a");
    }
    if (c.inB) {
        put("B/data/x.png", "b");
    }
    // The second folder ends in '/': no doubled separator may appear.
    cache.setSearchPaths({folder.file("A"), folder.file("B") + "/"});
    const std::string expected =
        std::string(c.expected).rfind("data", 0) == 0 ? std::string(c.expected) : folder.file(c.expected);
    EXPECT_EQ(cache.resolvePath("data/x.png"), expected);
}

INSTANTIATE_TEST_SUITE_P(ResourceCache, ResolvePathTest,
                         testing::Values(ResolveCase{"in_both", true, true, "A/data/x.png"},
                                         ResolveCase{"only_in_second", false, true, "B/data/x.png"},
                                         ResolveCase{"in_neither", false, false, "data/x.png"}),
                         [](const testing::TestParamInfo<ResolveCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(ResourceCacheTest, ResolvePathFindsFolders) {
    std::filesystem::create_directories(folder.file("A/data/themes/blue"));
    cache.setSearchPaths({folder.file("A")});
    EXPECT_EQ(cache.resolvePath("data/themes/blue"), folder.file("A/data/themes/blue"));
    EXPECT_TRUE(cache.fileExists(folder.file("A/data/themes")));
    EXPECT_FALSE(cache.fileExists(folder.file("A/data/nothing")));
}

TEST_F(ResourceCacheTest, XmlDocumentIsReadOnceAndKeptUntilCleared) {
    cache.setSearchPaths({folder.path});
    const std::string path = put("data/scenes/menu.xml", "<scene name=\"first\"><node/></scene>");
    tinyxml2::XMLElement* root = cache.getXml("data/scenes/menu.xml");
    ASSERT_NE(root, nullptr);
    EXPECT_STREQ(root->Attribute("name"), "first");

    writeBytes(path, "<scene name=\"second\"/>");
    EXPECT_EQ(cache.getXml("data/scenes/menu.xml"), root);
    EXPECT_STREQ(cache.getXml("data/scenes/menu.xml")->Attribute("name"), "first");

    cache.clearXmlCache();
    root = cache.getXml("data/scenes/menu.xml");
    ASSERT_NE(root, nullptr);
    EXPECT_STREQ(root->Attribute("name"), "second");
}

TEST_F(ResourceCacheTest, XmlKeepsWhiteSpaceAndExpandsEntities) {
    cache.setSearchPaths({folder.path});
    put("data/text.xml", "<text value=\"a &amp; b\">  two  spaces  </text>");
    tinyxml2::XMLElement* root = cache.getXml("data/text.xml");
    ASSERT_NE(root, nullptr);
    EXPECT_STREQ(root->Attribute("value"), "a & b");
    EXPECT_STREQ(root->GetText(), "  two  spaces  ");
}

struct BadXmlCase {
    const char* name;
    const char* contents; // nullptr: no file at all
};

class BadXmlTest : public ResourceCacheTest, public testing::WithParamInterface<BadXmlCase> {};

TEST_P(BadXmlTest, FailureIsLoggedOnceWithTheRequestedNameUntilCleared) {
    cache.setSearchPaths({folder.path});
    if (GetParam().contents) {
        put("data/bad.xml", GetParam().contents);
    }
    testing::internal::CaptureStdout();
    EXPECT_EQ(cache.getXml("data/bad.xml"), nullptr);
    EXPECT_EQ(cache.getXml("data/bad.xml"), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Can't open or parse: data/bad.xml\n");

    put("data/bad.xml", "<fixed/>");
    EXPECT_EQ(cache.getXml("data/bad.xml"), nullptr); // still the stored failure
    cache.clearXmlCache();
    ASSERT_NE(cache.getXml("data/bad.xml"), nullptr);
    EXPECT_STREQ(cache.getXml("data/bad.xml")->Name(), "fixed");
}

INSTANTIATE_TEST_SUITE_P(ResourceCache, BadXmlTest,
                         testing::Values(BadXmlCase{"missing", nullptr},
                                         BadXmlCase{"unclosed", "<scene><node>"}, BadXmlCase{"empty", ""}),
                         [](const testing::TestParamInfo<BadXmlCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
