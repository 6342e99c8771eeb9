#!/usr/bin/env bash
# One game per data folder. A second start while the game runs ends at once with status 1, says on
# standard error that the game is already running, opens no window and leaves the profile as it is;
# once the first game has died without a word (killed, as in a crash), the next start runs as usual.
set -uo pipefail
source "$(dirname "$0")/../support/game_window.sh"
game="$1"
work=$(mktemp -d)
export XDG_DATA_HOME="$work/home"
trap 'kill -9 "$first" "$third" 2>/dev/null; rm -rf "$work"' EXIT
first="" third=""

fail() {
    echo "FAIL: $*"
    for log in first second second.err third; do
        [[ -f "$work/$log" ]] && { echo "--- $log"; cat "$work/$log"; }
    done
    exit 1
}

write_known_player
profile="$XDG_DATA_HOME/TallyTown/users.xml"

"$game" >"$work/first" 2>&1 &
first=$!
window=$(find_game_window)
[[ -n "$window" ]] || fail "the first game opened no window"
wait_for_line "^Application::calculateViewport input_k" "$work/first" || fail "the first game never ran"
# The profile as the running game keeps it (its start may have written it).
cp -p "$profile" "$work/kept.xml"

timeout 120 "$game" >"$work/second" 2>"$work/second.err"
code=$?
[[ $code -ne 124 ]] || fail "the second start did not end"
[[ $code -eq 1 ]] || fail "the second start ended with $code"
grep -q "Tally Town Vadudevir is already running" "$work/second.err" || fail "the second start said nothing on standard error"
[[ $(xdotool search --name '^Tally Town Vadudevir$' | wc -l) -eq 1 ]] || fail "the second start opened a window"
cmp -s "$profile" "$work/kept.xml" || fail "the second start changed the profile"
[[ $(stat -c %Y "$profile") == $(stat -c %Y "$work/kept.xml") ]] || fail "the second start wrote the profile"
kill -0 "$first" 2>/dev/null || fail "the first game ended"

kill -9 "$first"
wait "$first" 2>/dev/null
first=""
"$game" >"$work/third" 2>&1 &
third=$!
wait_for_line "^Application::calculateViewport input_k" "$work/third" || fail "after the first game died, the next start never ran"
window=$(find_game_window)
close_with_alt_f4 "$third" "$window"
code=$?
third=""
[[ $code -eq 0 ]] || fail "the game started after the crash ended with $code"
grep -q "already running" "$work/third" && fail "the game started after the crash found the folder held"
echo "PASS"
