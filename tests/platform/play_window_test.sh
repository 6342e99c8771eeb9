#!/usr/bin/env bash
# The game's own window under X, driven like a player would: it is titled "Tally Town Vadudevir" and
# starts over the whole screen, Alt+Return turns it into the centred window, Alt+F4 closes it and the
# game ends with exit code 0.
set -uo pipefail
source "$(dirname "$0")/../support/game_window.sh"
game="$1"
# A profile of its own: the game keeps the fullscreen setting of its player from run to run.
begin_window_test log
start_screen_probe

"$game" >"$work/log" 2>&1 &
pid=$!
stop_at_end pid

window=$(find_game_window)
[[ -n "$window" ]] || fail "no window titled Tally Town Vadudevir"

wait_for_geometry 1920x1200
# Return is released before Alt: only a key released with Alt held switches.
xdotool windowfocus --sync "$window" keydown alt keydown Return keyup Return keyup alt
wait_for_geometry 1536x864
close_with_alt_f4 "$pid" "$window"
code=$?
[[ $code -ne 124 ]] || fail "the game did not end after Alt+F4"
[[ $code -eq 0 ]] || fail "exit code $code"
grep -q "Application::calculateViewport input_k:1.250000 1.250000" "$work/log" || fail "no viewport for the window"
echo "PASS"
