#!/usr/bin/env bash
# The game's window under a real window manager (openbox on an X server of its own): it shows the
# game's icon in every size, stays above other windows while it covers the screen, and after Alt+Return
# back to the window (twice over) it is an ordinary window, no longer kept above the others.
set -uo pipefail
source "$(dirname "$0")/../support/game_window.sh"
game="$1"
begin_window_test log
start_server_with_openbox

"$game" >"$work/log" 2>&1 &
pid=$!
stop_at_end pid
window=$(find_game_window)
[[ -n "$window" ]] || fail "no window"

# Waits, with a generous deadline, until the window is kept above the others ($1 "above") or no
# longer is ($1 "not"); $2 says when, should it never come.
wait_above() {
    local now end=$((SECONDS + 120))
    while true; do
        now=not
        ask_probe atoms "$window" _NET_WM_STATE && [[ " $answer " == *" _NET_WM_STATE_ABOVE "* ]] && now=above
        [[ $now == "$1" ]] && return 0
        ((SECONDS < end)) || fail "$2: _NET_WM_STATE $answer"
        nap 0.05
    done
}
switch() { xdotool windowfocus --sync "$window" keydown alt keydown Return keyup Return keyup alt; }

# The icon in every size a dock or a task switcher shows, so that none is scaled up.
wait_for_icon_sizes "16x16 32x32 48x48 64x64 128x128 256x256"

wait_for_geometry 1920x1200
wait_above above "the full screen is not above"
for round in 1 2; do
    switch
    wait_for_geometry 1536x864
    wait_above not "round $round: the window stays above"
    switch
    wait_for_geometry 1920x1200
    wait_above above "round $round: the full screen is not above"
done
switch
wait_for_geometry 1536x864
wait_above not "the window stays above"

close_with_alt_f4 "$pid" "$window"
code=$?
[[ $code -ne 124 ]] || fail "the game did not end after Alt+F4"
[[ $code -eq 0 ]] || fail "exit code $code"
echo "PASS"
