#pragma once

#include "board/lab/HeadlessTool.h"

#include <gtest/gtest.h>

namespace board_test {

// The cases of a suite that runs the headless tools many times in this process: the runs decode the
// board's atlases once and keep their frames from one run to the next; when the suite ends the frames
// go, so that the other suites find the frame cache as the tools' runs always left it.
class ToolRunsFixture : public testing::Test {
protected:
    static void SetUpTestSuite() { board_tools::StageAtlases::ofProcess().keepBetweenRuns(true); }
    static void TearDownTestSuite() { board_tools::StageAtlases::ofProcess().keepBetweenRuns(false); }
};

} // namespace board_test
