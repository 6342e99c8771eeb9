#!/usr/bin/env bash
# The game's command line as a player types it: -h prints the help and ends at once without a window;
# an option it does not know is reported and the game starts all the same; -d says it drops the
# players and starts the game with their profiles untouched.
set -uo pipefail
source "$(dirname "$0")/../support/game_window.sh"
game="$1"
begin_window_test out
start_screen_probe

# Without a display: a window would fail to open, so the help must come before any.
env -u DISPLAY timeout 120 "$game" -h >"$work/out" 2>&1
code=$?
[[ $code -eq 0 ]] || fail "-h ended with $code"
grep -q -- "-h, --help" "$work/out" || fail "-h printed no help"
grep -q -- "-d" "$work/out" || fail "the help does not list -d"

# Starts the game with the option, waits for its window, closes it with Alt+F4; the game's output is
# left in $work/out.
run_game() {
    "$game" "$@" >"$work/out" 2>&1 &
    local pid=$!
    local window
    window=$(find_game_window)
    [[ -n "$window" ]] || { kill "$pid"; fail "$* opened no window"; }
    # Running: the viewport for the window is set.
    wait_for_line "^Application::calculateViewport input_k" "$work/out" || { kill "$pid"; fail "$* never ran"; }
    close_with_alt_f4 "$pid" "$window"
    local code=$?
    [[ $code -ne 124 ]] || fail "$* did not end after Alt+F4"
    [[ $code -eq 0 ]] || fail "$* ended with $code"
}

run_game -x
grep -q "^error parsing options: " "$work/out" || fail "-x was not reported"

# A player's profile, which -d must leave as it is (the game only rewrites it at exit, Ann still in it).
write_known_player
run_game -d
grep -q "^Dropping users$" "$work/out" || fail "-d did not say it drops the players"
grep -q "<string>Ann</string>" "$XDG_DATA_HOME/TallyTown/users.xml" || fail "-d lost the player Ann"
echo "PASS"
