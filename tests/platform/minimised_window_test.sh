#!/usr/bin/env bash
# The run loop's test of a minimised window, in the platform's window test program, on an X server of
# its own with openbox: only a window manager minimises a window.
#   minimised_window_test.sh TEST_PROGRAM
set -uo pipefail
source "$(dirname "$0")/../support/game_window.sh"
program="$1"
begin_window_test openbox.log
# Half the usual screen: the window, four fifths of the screen's width, is a quarter of the pixels.
start_server_with_openbox 960x600x24
TARN_TEST_WINDOW_MANAGER=openbox "$program" --gtest_filter="FrameLoopWindowTest.AMinimisedWindowIsNotWalked:FrameLoopWindowTest.ASaveAskedForBetweenFramesIsWrittenWhileNoFrameRuns" \
    >"$work/log" 2>&1
code=$?
cat "$work/log"
[[ $code -eq 0 ]] || fail "the test program ended with $code"
grep -q "\[  PASSED  \] 2 tests" "$work/log" || fail "the test did not run"
echo "PASS"
