#!/usr/bin/env bash
# The game's command line as a player types it: -h prints the help and ends at once without a window;
# an option it does not know is reported and the game plays all the same, its own window driven like a
# player would with no window manager: titled "Tally Town Vadudevir", it starts over the whole screen,
# Alt+Return turns it into the window (four fifths of the screen's width, with the viewport for it),
# and Alt+F4 closes it and the game ends with exit code 0; -d says it drops the players and starts the
# game with their profiles untouched.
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

# Starts the game with the option and waits for its window (in $window); the game's output goes to
# $work/out, its process id is $pid.
pid=""
stop_at_end pid
start_game() {
    "$game" "$@" >"$work/out" 2>&1 &
    pid=$!
    window=$(find_game_window)
    [[ -n "$window" ]] || fail "$* opened no window"
    # Running: the viewport for the window is set.
    wait_for_line "^Application::calculateViewport input_k" "$work/out" || fail "$* never ran"
}
# Closes the game's window with Alt+F4; the game must end with 0.
close_game() {
    close_with_alt_f4 "$pid" "$window"
    local code=$?
    pid=""
    [[ $code -ne 124 ]] || fail "$* did not end after Alt+F4"
    [[ $code -eq 0 ]] || fail "$* ended with $code"
}

start_game -x
grep -q "^error parsing options: " "$work/out" || fail "-x was not reported"
read -r screen_width screen_height < <(xdotool getdisplaygeometry)
wait_for_geometry "${screen_width}x$screen_height"
# Return is released before Alt: only a key released with Alt held switches.
xdotool windowfocus --sync "$window" keydown alt keydown Return keyup Return keyup alt
window_width=$((screen_width * 4 / 5))
wait_for_geometry "${window_width}x$((window_width * 9 / 16))"
close_game -x
# The window's viewport maps its pixels to the design's 1920 units across (in millionths here).
scale=$((1920 * 1000000 / window_width))
printf -v scale '%d.%06d' $((scale / 1000000)) $((scale % 1000000))
grep -q "Application::calculateViewport input_k:$scale $scale" "$work/out" || fail "no viewport for the window ($scale)"

# A player's profile, which -d must leave as it is (the game only rewrites it at exit, Ann still in it).
write_known_player
start_game -d
close_game -d
grep -q "^Dropping users$" "$work/out" || fail "-d did not say it drops the players"
grep -q "<string>Ann</string>" "$XDG_DATA_HOME/TallyTown/users.xml" || fail "-d lost the player Ann"
echo "PASS"
