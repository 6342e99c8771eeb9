// The main menu run headless on the shipped data by the scenario driver, as a player goes through it
// before playing a board.

#include "EndToEnd.h"

namespace {

using namespace tarn_test;

// The name entry's "Cancel", where a player presses it.
const Lines clickCancel = {"click 708 744", "wait 40"};

TEST_F(EndToEndTest, AFirstRunCannotLeaveTheNameQuestionWithoutAPlayerButALaterAdditionCanBeCancelled) {
    const Lines steps = join({toMainMenu,
                              {"print state"},
                              clickCancel,
                              {"print state"},
                              // Escape does not leave the question either.
                              {"key ESCAPE", "wait 40", "print state"},
                              addAnn,
                              {"print state"},
                              // "Add player", then "Cancel": back on the map with Ann alone.
                              {"click 1608 880", "wait 40", "print state"},
                              clickCancel,
                              {"print state", "print source @users.selected_user_name", "quit"}});
    const DriverRun run = drive(home.path, steps);
    EXPECT_EQ(run.status, 0) << showLog(run);
    Lines prints = run.lines;
    ASSERT_FALSE(prints.empty());
    prints.pop_back(); // "missing=N"
    EXPECT_EQ(prints, (Lines{"state=new_user", "state=new_user", "state=new_user", "state=default",
                             "state=new_user", "state=default", "source @users.selected_user_name=Ann"}))
        << showLog(run);
}

} // namespace
