#include "TempFolder.h"
#include "core/DocumentStore.h"
#include "render/Bitmap.h"
#include "render/HeadlessRender.h"
#include "render/VertexData.h"
#include "render/fonts/BMFont.h"
#include "render/fonts/EasyFont.h"
#include "render/fonts/TTFFont.h"
#include "scene/ResourceCache.h"
#include "scene/UiDefaults.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <future>
#include <string>
#include <thread>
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
        cache.clearFrames();
        cache.setRenderer(&render);
    }
    void TearDown() override {
        cache.setSearchPaths({});
        cache.clearXmlCache();
        cache.clearFrames();
        cache.setRenderer(nullptr);
    }
    // Writes a file under the temporary folder, creating its folders.
    std::string put(const std::string& relative, const std::string& bytes) {
        const std::string path = folder.file(relative);
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        writeBytes(path, bytes);
        return path;
    }

    // Copies a fixture picture into the temporary folder.
    std::string copyPicture(const std::string& fixture, const std::string& relative) {
        const std::string path = folder.file(relative);
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::filesystem::copy_file("tests/fixtures/render/" + fixture, path,
                                   std::filesystem::copy_options::overwrite_existing);
        return path;
    }

    tarn::HeadlessRender render;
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

// A screen that goes lets go of the documents nobody asked for since it was set up: those are read
// again when asked for, while a document asked for after the mark, old or new, is kept.
TEST_F(ResourceCacheTest, DocumentsUnusedSinceAMarkAreForgottenAndReadAgain) {
    cache.setSearchPaths({folder.path});
    for (const char* name : {"old", "again", "new"}) {
        put(std::string("data/") + name + ".xml", "<scene name=\"first\"/>");
    }
    const auto name = [this](const char* document) {
        const tinyxml2::XMLElement* root = cache.getXml(std::string("data/") + document + ".xml");
        return std::string(root ? root->Attribute("name") : "none");
    };
    EXPECT_EQ(name("old"), "first");
    EXPECT_EQ(name("again"), "first");
    const std::uint64_t mark = cache.documentRequests();
    EXPECT_EQ(name("again"), "first");
    EXPECT_EQ(name("new"), "first");
    for (const char* document : {"old", "again", "new"}) {
        put(std::string("data/") + document + ".xml", "<scene name=\"second\"/>");
    }
    cache.forgetDocumentsUnusedSince(mark);
    EXPECT_EQ(name("old"), "second");
    EXPECT_EQ(name("again"), "first");
    EXPECT_EQ(name("new"), "first");
    // Nothing was asked for before the first mark.
    cache.forgetDocumentsUnusedSince(0);
    EXPECT_EQ(name("again"), "first");
}

// A document someone still holds (a worker reading an atlas or a font from it) stays stored however
// long ago it was asked for: its elements and their attributes stay the ones the holder reads.
TEST_F(ResourceCacheTest, ADocumentStillHeldElsewhereIsNotForgotten) {
    cache.setSearchPaths({folder.path});
    put("data/held.xml", "<atlas name=\"first\"/>");
    put("data/idle.xml", "<atlas name=\"first\"/>");
    const std::shared_ptr<tinyxml2::XMLDocument> held =
        tarn::DocumentStore::instance().document("data/held.xml");
    const tinyxml2::XMLElement* root = held->FirstChildElement();
    ASSERT_NE(root, nullptr);
    ASSERT_NE(cache.cachedAttributes(*root), nullptr);
    ASSERT_NE(cache.getXml("data/idle.xml"), nullptr);
    const std::uint64_t mark = cache.documentRequests();
    put("data/held.xml", "<atlas name=\"second\"/>");
    put("data/idle.xml", "<atlas name=\"second\"/>");

    cache.forgetDocumentsUnusedSince(mark);
    EXPECT_EQ(cache.getXml("data/held.xml"), root);
    const std::map<std::string, tarn::Value>* attributes = cache.cachedAttributes(*root);
    ASSERT_NE(attributes, nullptr);
    EXPECT_EQ(attributes->at("name").toString(), "first");
    // The idle one went and is read again.
    EXPECT_STREQ(cache.getXml("data/idle.xml")->Attribute("name"), "second");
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

struct TextureFormatCase {
    const char* name;
    const char* texture;
    tarn::PixelFormat format;
    int side;
};

class TextureFormatTest : public ResourceCacheTest, public testing::WithParamInterface<TextureFormatCase> {};

TEST_P(TextureFormatTest, TextureIsReadInItsListedFormat) {
    cache.setSearchPaths({"tests/fixtures/render"});
    cache.loadTextureFormats();
    std::shared_ptr<tarn::Texture> texture = cache.loadTexture(GetParam().texture);
    ASSERT_TRUE(texture);
    ASSERT_TRUE(texture->bitmap);
    EXPECT_EQ(texture->bitmap->format, GetParam().format);
    EXPECT_EQ(texture->bitmap->width, GetParam().side);
    EXPECT_FALSE(static_cast<tarn::HeadlessTexture&>(*texture).isUploaded());
}

INSTANTIATE_TEST_SUITE_P(
    ResourceCache, TextureFormatTest,
    testing::Values(
        TextureFormatCase{"listed", "data/raw/square565.bin", tarn::PIXEL_FORMAT_RGB565, 2},
        TextureFormatCase{"name_in_lower_case", "data/raw/lower_case.bin", tarn::PIXEL_FORMAT_RGBA8888, 2},
        TextureFormatCase{"unknown_format_name", "data/raw/unknown.bin", tarn::PIXEL_FORMAT_RGBA8888, 2},
        TextureFormatCase{"not_listed", "data/raw/unlisted.bin", tarn::PIXEL_FORMAT_RGBA8888, 2}),
    [](const testing::TestParamInfo<TextureFormatCase>& info) { return std::string(info.param.name); });

TEST_F(ResourceCacheTest, ImageFrameIsReadOnceAndCopiedOut) {
    cache.setSearchPaths({folder.path});
    const std::string path = copyPicture("rgba_2x2.png", "data/pic.png");
    tarn::SpriteFrame first = cache.getFrame("data/pic.png");
    EXPECT_EQ(first.getSize(), glm::vec2(2, 2));
    ASSERT_TRUE(first.getTexture());
    first.changeMesh().vertices[2].x = 99; // a caller's change stays its own

    std::filesystem::remove(path);
    tarn::SpriteFrame second = cache.getFrame("data/pic.png");
    EXPECT_EQ(second.getTexture(), first.getTexture());
    EXPECT_EQ(second.getMesh().vertices[2].x, 2.0f);
}

TEST_F(ResourceCacheTest, MissingImageIsKeptAsAnEmptyFrameUntilFramesAreCleared) {
    cache.setSearchPaths({folder.path});
    testing::internal::CaptureStdout();
    EXPECT_EQ(cache.getFrame("data/late.png").getSize(), glm::vec2(0, 0));
    copyPicture("rgb_3x2.png", "data/late.png");
    EXPECT_EQ(cache.getFrame("data/late.png").getSize(), glm::vec2(0, 0));
    const std::string output = testing::internal::GetCapturedStdout();
    EXPECT_EQ(output, "File not found: data/late.png\n");
    cache.clearFrames();
    EXPECT_EQ(cache.getFrame("data/late.png").getSize(), glm::vec2(3, 2));
}

TEST_F(ResourceCacheTest, AtlasRegistersEverySpriteOnOneTexture) {
    cache.setSearchPaths({"tests/fixtures/render"});
    cache.loadTextureFormats();
    tarn::SpriteFrame last = cache.loadAtlas("sprites.xml");
    EXPECT_EQ(last.getSize(), glm::vec2(4, 4)); // the polygon, at half its pixel size
    EXPECT_EQ(last.getMesh().indices.size(), 3u);
    ASSERT_TRUE(last.getTexture());
    // Listed under its unresolved path.
    EXPECT_EQ(last.getTexture()->bitmap->format, tarn::PIXEL_FORMAT_RGBA4444);
    EXPECT_EQ(last.getTexture()->getSize(), glm::vec2(256, 128));

    const struct {
        const char* name;
        glm::vec2 size;
    } sprites[] = {{"plain", {15, 20}}, {"trimmed", {25, 30}}, {"polygon", {4, 4}}};
    for (const auto& sprite : sprites) {
        tarn::SpriteFrame frame = cache.getFrame(sprite.name);
        EXPECT_EQ(frame.getSize(), sprite.size) << sprite.name;
        EXPECT_EQ(frame.getTexture(), last.getTexture()) << sprite.name;
    }
    testing::internal::CaptureStdout();
    EXPECT_EQ(cache.getFrame("not_a_sprite").getSize(), glm::vec2(0, 0)); // a "frame" element is no sprite
    testing::internal::GetCapturedStdout();
}

TEST_F(ResourceCacheTest, EnsuredAtlasIsDecodedOnlyWhileItsSpritesAreMissing) {
    cache.setSearchPaths({"tests/fixtures/render"});
    const tarn::SpriteFrame loaded = cache.ensureAtlas("sprites.xml");
    ASSERT_TRUE(loaded.getTexture());
    EXPECT_EQ(cache.getFrame("plain").getTexture(), loaded.getTexture());
    // Asked again, the cached sprites serve: no second texture.
    EXPECT_EQ(cache.ensureAtlas("sprites.xml").getTexture(), loaded.getTexture());
    EXPECT_EQ(cache.ensureAtlas("sprites.xml").getSize(), loaded.getSize());
    // Once the frames are gone the atlas is read again.
    cache.clearFrames();
    const tarn::SpriteFrame again = cache.ensureAtlas("sprites.xml");
    ASSERT_TRUE(again.getTexture());
    EXPECT_NE(again.getTexture(), loaded.getTexture());
    EXPECT_EQ(cache.getFrame("trimmed").getTexture(), again.getTexture());
    testing::internal::CaptureStdout();
    EXPECT_EQ(cache.ensureAtlas("nowhere.xml").getSize(), glm::vec2(0, 0));
    testing::internal::GetCapturedStdout();
}

TEST_F(ResourceCacheTest, AtlasSpriteReplacesAnImageFrameOfTheSameName) {
    cache.setSearchPaths({folder.path});
    copyPicture("rgba_2x2.png", "data/hero.png");
    copyPicture("rgb_3x2.png", "data/atlases/page.png");
    put("data/atlases/hero.xml", R"(<atlas imagePath="page.png" scale="0">
        <sprite n="data/hero.png" x="0" y="0" w="3" h="1"/><sprite x="1" y="1" w="1" h="1"/></atlas>)");
    EXPECT_EQ(cache.getFrame("data/hero.png").getSize(), glm::vec2(2, 2));
    testing::internal::CaptureStdout();
    tarn::SpriteFrame last = cache.loadAtlas("hero.xml");
    const std::string output = testing::internal::GetCapturedStdout();
    // A scale of 0 would make every frame infinite; the atlas is read at its pixel size instead.
    EXPECT_NE(output.find("Atlas hero.xml: \"scale\" must be a positive number"), std::string::npos)
        << output;
    EXPECT_NE(output.find("a sprite without \"n\" is skipped"), std::string::npos) << output;
    EXPECT_EQ(last.getSize(), glm::vec2(3, 1));
    EXPECT_EQ(cache.getFrame("data/hero.png").getSize(), glm::vec2(3, 1));
    EXPECT_EQ(cache.getFrame("data/hero.png").getTexture(), last.getTexture());
}

TEST_F(ResourceCacheTest, AtlasThatCannotGiveFramesRegistersNothing) {
    cache.setSearchPaths({"tests/fixtures/render"});
    testing::internal::CaptureStdout();
    tarn::SpriteFrame missing = cache.loadAtlas("nowhere.xml");
    tarn::SpriteFrame withoutImage = cache.loadAtlas("no_image.xml");
    tarn::SpriteFrame orphan = cache.getFrame("orphan");
    const std::string output = testing::internal::GetCapturedStdout();
    EXPECT_NE(output.find("Can't open or parse: data/atlases/nowhere.xml"), std::string::npos) << output;
    for (const tarn::SpriteFrame* frame : {&missing, &withoutImage, &orphan}) {
        EXPECT_EQ(frame->getSize(), glm::vec2(0, 0));
    }
    EXPECT_FALSE(missing.getTexture());
    EXPECT_FALSE(withoutImage.getTexture());
}

class FontCacheTest : public ResourceCacheTest {
protected:
    void SetUp() override {
        ResourceCacheTest::SetUp();
        cache.setSearchPaths({folder.path});
    }
    void TearDown() override {
        tarn::UiDefaults::instance().setFont(defaultFont);
        ResourceCacheTest::TearDown();
    }
    // Fonts live as long as the process: each test asks for names of its own.
    std::string unique(const std::string& name) {
        if (name.empty()) {
            return name;
        }
        return std::string(testing::UnitTest::GetInstance()->current_test_info()->name()) + "_" + name;
    }
    std::shared_ptr<tarn::Font> defaultFont = tarn::UiDefaults::instance().font;
};

// TrueType files are read from the path as given, not through the search folders; bitmap-font files
// are found through them.
TEST_F(FontCacheTest, TrueTypeFontsAreKeptPerSizeBitmapFontsOnce) {
    const std::string bitmapName = unique("big.xml");
    put("data/fonts/" + bitmapName,
        "<font><common lineHeight=\"40\" base=\"30\"/><pages/><chars/><kernings/></font>");
    auto ttf20 = cache.getFont("clearsans_medium.ttf", 20);
    auto ttf30 = cache.getFont("clearsans_medium.ttf", 30);
    ASSERT_TRUE(dynamic_cast<tarn::TTFFont*>(ttf20.get()));
    ASSERT_TRUE(dynamic_cast<tarn::TTFFont*>(ttf30.get()));
    EXPECT_NE(ttf20, ttf30);
    EXPECT_GT(ttf20->lineHeight(), 0.0f);
    EXPECT_FLOAT_EQ(ttf30->lineHeight(), ttf20->lineHeight() * 1.5f);
    EXPECT_EQ(cache.getFont("clearsans_medium.ttf", 20), ttf20);
    auto xml20 = cache.getFont(bitmapName, 20);
    ASSERT_TRUE(dynamic_cast<tarn::BMFont*>(xml20.get()));
    EXPECT_EQ(xml20->lineHeight(), 40.0f);
    EXPECT_EQ(cache.getFont(bitmapName, 30), xml20);
    // A TrueType file that is missing still makes a font, kept like any other.
    testing::internal::CaptureStdout();
    auto missing = cache.getFont(unique("round.ttf"), 20);
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(dynamic_cast<tarn::TTFFont*>(missing.get()));
    EXPECT_EQ(cache.getFont(unique("round.ttf"), 20), missing);
}

TEST_F(FontCacheTest, OtherNamesGiveTheDefaultFontAndAreNotKept) {
    const char* names[] = {"plain.fnt", "LOUD.TTF", "missing.xml", "no_point", ""};
    testing::internal::CaptureStdout();
    for (const char* name : names) {
        EXPECT_EQ(cache.getFont(unique(name), 12), defaultFont) << name;
    }
    // Asked again after the default changed, they give the new default.
    auto other = std::make_shared<tarn::EasyFont>();
    tarn::UiDefaults::instance().setFont(other);
    for (const char* name : names) {
        EXPECT_EQ(cache.getFont(unique(name), 12), other) << name;
    }
    testing::internal::GetCapturedStdout();
}

TEST_F(FontCacheTest, SampleIsMadeAndLoggedOnTheFirstRequestOnly) {
    testing::internal::CaptureStdout();
    auto first = cache.getSample("click.wav");
    auto again = cache.getSample("click.wav");
    auto other = cache.getSample("pop.wav");
    // Each is made once; the audio layer may add a line of its own for a file it cannot load.
    const std::string log = testing::internal::GetCapturedStdout();
    auto count = [&log](const std::string& text) {
        size_t found = 0;
        for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) {
            ++found;
        }
        return found;
    };
    EXPECT_EQ(count("getSample click.wav\n"), 1u) << log;
    EXPECT_EQ(count("getSample pop.wav\n"), 1u) << log;
    EXPECT_EQ(count("getSample"), 2u) << log;
    // The audio engine made them: a sample exists even for a file that does not.
    ASSERT_TRUE(first);
    ASSERT_TRUE(other);
    EXPECT_EQ(first, again);
    EXPECT_NE(first, other);
}

// A back end whose first texture is made only once the test opens the gate: a thread asking the cache
// for an image stops in the middle of loading it, where it would hold a lock across the file read.
class GatedRender : public tarn::HeadlessRender {
public:
    std::shared_ptr<tarn::Texture> createTexture() override {
        if (!gateUsed.exchange(true)) {
            entered.set_value();
            opened.wait();
        }
        return tarn::HeadlessRender::createTexture();
    }

    std::atomic<bool> gateUsed{false};
    std::promise<void> entered;
    std::promise<void> opener;
    std::shared_future<void> opened = opener.get_future().share();
};

// While the worker reads and decodes an image, the main thread's requests for documents and frames
// are answered (they wait only for the cache's maps), and a second request for the same image
// decodes it too; the first result stored is the one both callers get.
TEST_F(ResourceCacheTest, ReadingAndDecodingHoldNoLockTheMainThreadWaitsFor) {
    cache.setSearchPaths({folder.path});
    copyPicture("rgba_2x2.png", "data/big.png");
    put("data/scene.xml", "<scene/>");
    cache.getXml("data/scene.xml");
    testing::internal::CaptureStdout();
    cache.getFrame("data/missing.png");
    testing::internal::GetCapturedStdout();
    GatedRender gated;
    cache.setRenderer(&gated);
    std::future<tarn::SpriteFrame> worker =
        std::async(std::launch::async, [this] { return cache.getFrame("data/big.png"); });
    gated.entered.get_future().wait();

    std::future<tarn::SpriteFrame> main = std::async(std::launch::async, [this] {
        EXPECT_NE(cache.getXml("data/scene.xml"), nullptr);
        EXPECT_EQ(cache.getFrame("data/missing.png").getSize(), glm::vec2(0, 0));
        return cache.getFrame("data/big.png");
    });
    // Not a measure of speed: only a bound, so that a cache that holds a lock here fails instead of
    // hanging.
    const bool answered = main.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    gated.opener.set_value();
    ASSERT_TRUE(answered) << "the main thread waited for the worker's decoding";
    const tarn::SpriteFrame first = main.get();
    const tarn::SpriteFrame second = worker.get();
    EXPECT_EQ(first.getSize(), glm::vec2(2, 2));
    ASSERT_TRUE(first.getTexture());
    EXPECT_EQ(second.getTexture(), first.getTexture()) << "both get the stored frame";
    EXPECT_EQ(cache.getFrame("data/big.png").getTexture(), first.getTexture());
    cache.setRenderer(&render);
}

// tinyxml2 decodes names, values and text in place on their first reading, which writes into the
// document. The cache decodes a document whole before handing it out, so that the worker and the main
// thread may read one document at once: only then is every value's closing quote already cut off (the
// decoding writes its end marker there).
TEST_F(ResourceCacheTest, DocumentIsDecodedBeforeItIsHandedOutSoTwoThreadsMayReadIt) {
    cache.setSearchPaths({folder.path});
    constexpr int kSprites = 400;
    std::string contents = "<atlas imagePath=\"page&amp;1.png\">";
    for (int i = 0; i < kSprites; ++i) {
        contents += "<sprite n=\"s&lt;" + std::to_string(i) + "&gt;\" x=\"" + std::to_string(i) +
                    "\">t&amp;" + std::to_string(i) + "</sprite>";
    }
    contents += "</atlas>";
    const int quotes = static_cast<int>(std::count(contents.begin(), contents.end(), '"'));
    put("data/atlases/big.xml", contents);

    const tinyxml2::XMLElement* root = cache.getXml("data/atlases/big.xml");
    ASSERT_NE(root, nullptr);
    // The document's characters, parsed in place: the root's name starts right after the first '<'.
    const char* characters = root->Name() - 1;
    ASSERT_EQ(characters[0], '<') << "the root element's name follows the document's first character";
    EXPECT_EQ(std::count(characters, characters + contents.size(), '"'), quotes / 2)
        << "values are still to be decoded";

    // And the readings agree, however the two threads interleave.
    const auto readAll = [&root] {
        int wrong = 0;
        int i = 0;
        wrong += std::string(root->Attribute("imagePath")) != "page&1.png";
        for (const tinyxml2::XMLElement* sprite = root->FirstChildElement("sprite"); sprite != nullptr;
             sprite = sprite->NextSiblingElement("sprite"), ++i) {
            wrong += std::string(sprite->Attribute("n")) != "s<" + std::to_string(i) + ">";
            wrong += sprite->IntAttribute("x", -1) != i;
            wrong += std::string(sprite->GetText()) != "t&" + std::to_string(i);
        }
        return wrong + (i != kSprites);
    };
    std::future<int> worker = std::async(std::launch::async, readAll);
    EXPECT_EQ(readAll(), 0);
    EXPECT_EQ(worker.get(), 0);
}

// The loading screen's worker preloads frames and atlases while the main thread reads documents and
// frames and resolves paths; run under the sanitizers, any unguarded access shows up here.
TEST_F(ResourceCacheTest, WorkerAndMainThreadUseTheCacheAtOnce) {
    cache.setSearchPaths({folder.path, "tests/fixtures/render"});
    for (int i = 0; i < 8; ++i) {
        copyPicture("rgba_2x2.png", "data/pic" + std::to_string(i) + ".png");
    }
    put("data/scene.xml", "<scene/>");
    std::atomic<bool> done{false};
    std::vector<tarn::SpriteFrame> preloaded;
    std::thread worker([&] {
        for (int round = 0; round < 20; ++round) {
            preloaded.push_back(cache.loadAtlas("sprites.xml"));
            for (int i = 0; i < 8; ++i) {
                preloaded.push_back(cache.getFrame("data/pic" + std::to_string(i) + ".png"));
            }
        }
        done = true;
    });
    int reads = 0;
    while (!done || reads < 100) {
        tinyxml2::XMLElement* scene = cache.getXml("data/scene.xml");
        ASSERT_NE(scene, nullptr);
        EXPECT_STREQ(scene->Name(), "scene");
        EXPECT_EQ(cache.getFrame("plain").getMesh().vertices.size() % 4, 0u);
        EXPECT_EQ(cache.resolvePath("data/pic3.png"), folder.file("data/pic3.png"));
        if (++reads % 10 == 0) {
            cache.clearXmlCache();
        }
    }
    worker.join();
    // Textures made on the worker wait for the main thread to upload them.
    ASSERT_EQ(preloaded.size(), 20u * 9u);
    for (tarn::SpriteFrame& frame : preloaded) {
        ASSERT_TRUE(frame.getTexture());
        EXPECT_FALSE(static_cast<tarn::HeadlessTexture&>(*frame.getTexture()).isUploaded());
    }
    preloaded.front().uploadTexture();
    EXPECT_TRUE(static_cast<tarn::HeadlessTexture&>(*preloaded.front().getTexture()).isUploaded());
}

} // namespace
