#include "core/TempFolder.h"
#include "scene/Node.h"
#include "scene/ResourceCache.h"
#include "scene/SceneFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

namespace {

using tarn::Node;
using tarn::SceneFile;

size_t nodesIn(const Node& node) {
    size_t total = 1;
    for (const auto& child : node.getChildren()) {
        total += nodesIn(*child);
    }
    return total;
}

size_t linesIn(const std::string& text) {
    return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

class SceneFileIncludes : public testing::Test {
protected:
    void TearDown() override { tarn::ResourceCache::instance().clearXmlCache(); }

    // Files level0.xml to level<levels-1>.xml, each but the last holding two children that both
    // include the next: a few hundred bytes that unfold into 2^levels includes.
    std::string writeDoublingFiles(int levels) {
        for (int level = 0; level < levels; ++level) {
            std::string body = "<container name=\"level" + std::to_string(level) + "\">";
            if (level + 1 < levels) {
                const std::string next = folder.file("level" + std::to_string(level + 1) + ".xml");
                body += "<container content=\"" + next + "\"/><container content=\"" + next + "\"/>";
            }
            tarn_test::writeBytes(folder.file("level" + std::to_string(level) + ".xml"),
                                  body + "</container>");
        }
        return folder.file("level0.xml");
    }

    tarn_test::TempFolder folder;
};

TEST_F(SceneFileIncludes, SiblingIncludesThatDoubleEachLevelStopAtTheBudget) {
    // 2^14 - 1 includes unbudgeted; the depth limit alone lets all of them through.
    const int levels = 14;
    static_assert(levels < static_cast<int>(SceneFile::maxDepth),
                  "the depth limit must not be what stops it");
    const std::string top = writeDoublingFiles(levels);
    auto root = std::make_shared<Node>();
    testing::internal::CaptureStdout();
    root->loadFromFile(top);
    const std::string out = testing::internal::GetCapturedStdout();

    // Each include makes at most a parent and two children here.
    EXPECT_LE(nodesIn(*root), 3 * SceneFile::maxIncludes + 1);
    EXPECT_GT(nodesIn(*root), SceneFile::maxIncludes);
    EXPECT_EQ(linesIn(out), 1u) << out;
    EXPECT_NE(out.find(top), std::string::npos) << out;

    // The budget is per load from the top: the next load of a small file is whole again, and so is a
    // second load of the same tree (to the same cut-off), with its own single line.
    const std::string small = folder.file("level" + std::to_string(levels - 3) + ".xml");
    auto second = std::make_shared<Node>();
    testing::internal::CaptureStdout();
    second->loadFromFile(small);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(nodesIn(*second), 1u + 2u * (1u + 2u));

    auto again = std::make_shared<Node>();
    testing::internal::CaptureStdout();
    again->loadFromFile(top);
    EXPECT_EQ(linesIn(testing::internal::GetCapturedStdout()), 1u);
    EXPECT_EQ(nodesIn(*again), nodesIn(*root));
}

TEST_F(SceneFileIncludes, AScreenFullOfIncludesLoadsWhole) {
    // A list screen: a few hundred rows, each including a row file that includes a button.
    const size_t rows = 400;
    tarn_test::writeBytes(folder.file("button.xml"), "<container name=\"button\"/>");
    tarn_test::writeBytes(folder.file("row.xml"), "<container name=\"row\"><container content=\"" +
                                                      folder.file("button.xml") + "\"/></container>");
    std::string screen = "<container name=\"screen\">";
    for (size_t row = 0; row < rows; ++row) {
        screen += "<container content=\"" + folder.file("row.xml") + "\"/>";
    }
    tarn_test::writeBytes(folder.file("screen.xml"), screen + "</container>");
    ASSERT_LT(2 * rows + 1, SceneFile::maxIncludes);

    auto root = std::make_shared<Node>();
    testing::internal::CaptureStdout();
    root->loadFromFile(folder.file("screen.xml"));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(nodesIn(*root), 1 + rows * 2);
}

} // namespace
