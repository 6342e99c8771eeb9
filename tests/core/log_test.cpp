/*
 * Tests tarn::log(), which formats like printf and writes each message to standard output as one
 * line, cut at a fixed length and kept whole when several threads log at once.
 */
#include "core/Log.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

TEST(Log, FormatsPrintfStyleAsOneLine) {
    testing::internal::CaptureStdout();
    tarn::log("WM_CHAR %c", 65);
    tarn::log("%s=%d", "moves", 12);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "WM_CHAR A\nmoves=12\n");
}

TEST(Log, CutsAnOverlongMessageAtTheStorageSize) {
    std::string huge(70000, 'x');
    testing::internal::CaptureStdout();
    tarn::log("%s", huge.c_str());
    std::string out = testing::internal::GetCapturedStdout();
    // Of 70000 characters 65535 are left, one less than 65536, and the line break is still added
    // after the cut.
    EXPECT_EQ(out, std::string(65535, 'x') + "\n");
}

TEST(Log, LinesOfSeveralThreadsNeverInterleave) {
    testing::internal::CaptureStdout();
    std::vector<std::thread> threads;
    for (char letter : std::string("abcd")) {
        threads.emplace_back([letter] {
            std::string line(500, letter);
            for (int i = 0; i < 50; ++i) {
                tarn::log("%s", line.c_str());
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    std::string out = testing::internal::GetCapturedStdout();
    size_t lines = 0;
    size_t start = 0;
    while (start < out.size()) {
        size_t end = out.find('\n', start);
        ASSERT_NE(end, std::string::npos);
        std::string line = out.substr(start, end - start);
        ASSERT_EQ(line.size(), 500u);
        // Each thread writes just one letter, so a second letter in a line means that two messages
        // were mixed.
        EXPECT_EQ(line.find_first_not_of(line[0]), std::string::npos);
        ++lines;
        start = end + 1;
    }
    // Four threads with 50 lines each.
    EXPECT_EQ(lines, 200u);
}

} // namespace
