#!/usr/bin/env bash
# One game per data folder. A second start while the game runs ends with status 1, says on standard
# error that the game is already running, opens no window of its own and leaves the profile as it is;
# started from a launcher, where nobody reads standard error, it brings the running game's window to
# the front instead: with no window manager, under a window manager (from minimised), and where the
# window cannot be reached (another display) it shows a box that says the game is already running;
# ended (SIGTERM) while the box shows, it leaves neither the box nor a process of it behind. Once the
# first game has died without a word (killed, as in a crash), the next start runs as usual. Two starts
# at the same moment (a double-click on a launcher) under a window manager: one game runs, full
# screen, and the other ends once it has brought that game's window to the front, with no box (which
# would open under the full-screen game).
set -uo pipefail
source "$(dirname "$0")/../support/game_window.sh"
game="$1"
part="${2:-all}"
begin_window_test first near near.err second second.err again again.err openbox.log race1 race2
first="" other="" second="" again="" elsewhere="" one="" two=""
# The games and the other program are killed outright: nothing they would still write outlives the work
# folder. The X servers and the window manager stop as every window script stops them.
trap 'kill -9 "$first" "$other" "$second" "$again" "$one" "$two" 2>/dev/null; end_window_test' EXIT
stop_at_end elsewhere

# Waits until none of the processes named runs any more; false when one still does after the deadline.
# A process that has ended is no longer in /proc, or is there only as its exit status (state Z) until
# whoever adopted it (it outlived its parent) collects it: that can take seconds, and it runs nothing.
wait_until_gone() {
    local end=$((SECONDS + 120)) pid stat
    for pid in "$@"; do
        while read -r stat 2>/dev/null <"/proc/$pid/stat"; do
            # "PID (name) STATE ...": the state follows the name's last bracket.
            stat=${stat##*) }
            [[ ${stat%% *} == [ZX] ]] && break
            ((SECONDS < end)) || return 1
            nap 0.05
        done
    done
}

# Opens a window of another program and gives it the keyboard, away from the game.
focus_another_window() {
    xmessage -title "Another program" "another program" >/dev/null 2>&1 &
    other=$!
    local found=() end=$((SECONDS + 120))
    until ask_probe windows Another program && read -r -a found <<<"$answer" && ((found[0] > 0)); do
        ((SECONDS < end)) || fail "the other program opened no window"
        nap 0.05
    done
    xdotool windowactivate --sync "${found[1]}" 2>/dev/null || xdotool windowfocus --sync "${found[1]}"
    until ask_probe focus && [[ $answer != "$window" ]]; do
        ((SECONDS < end)) || fail "the game kept the keyboard"
        nap 0.05
    done
}

# Starts the game again on the other display ($number): its process id in the variable named by $1,
# its standard output in the file of that name in $work, its standard error in the file $2. The
# running game's window is on no display it can reach, so it shows a box once that game is half a
# minute old.
second_start_elsewhere() {
    DISPLAY=":$number" "$game" >"$work/$1" 2>"$work/$2" &
    printf -v "$1" %s "$!"
}

# Waits until the other display shows $1 boxes (SDL's box is a plain window of the game's title);
# the processes of the starts named after it must be running meanwhile.
wait_for_boxes() {
    local count="$1" end=$((SECONDS + 120)) pid
    shift
    until titled_windows ":$number" && ((titled == count)); do
        for pid in "$@"; do
            kill -0 "$pid" 2>/dev/null || fail "a second start ended before its box showed"
        done
        ((SECONDS < end)) || fail "the other display shows $titled boxes, not $count"
        nap 0.1
    done
}

write_known_player
profile="$XDG_DATA_HOME/TallyTown/users.xml"

# The two halves run as entries of their own (their second argument, "held" or "window-manager"),
# each a few game starts long; without one both run.
runs() { [[ "$part" == all || "$part" == "$1" ]]; }

if runs held; then
    # The other display, where the game's window is not, starts while the game does: the half minute
    # runs from the game's start, and the second starts on that display begin as soon as the game
    # holds its folder.
    exec 3<> <(:)
    Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp -noreset >/dev/null 2>&1 &
    elsewhere=$!
    start_screen_probe
    "$game" >"$work/first" 2>&1 3<&- &
    first=$!
    read -r -t 120 number <&3 || fail "no second X server"
    exec 3<&-
    window=$(find_game_window)
    [[ -n "$window" ]] || fail "the first game opened no window"
    wait_for_line "^Application::calculateViewport input_k" "$work/first" || fail "the first game never ran"
    # The profile as the running game keeps it (its start may have written it).
    cp -p "$profile" "$work/kept.xml"

    # The game's window on no display the second start can reach: a box says that it is already
    # running. The box comes once the first game is too old to be still opening its window (half a
    # minute), so two such starts begin at once and wait together; the checks with no window manager
    # are made meanwhile.
    second_start_elsewhere second second.err
    second_start_elsewhere again again.err

    # No window manager: the second start gives the game's window the keyboard itself.
    focus_another_window
    timeout 120 "$game" >"$work/near" 2>"$work/near.err"
    code=$?
    [[ $code -ne 124 ]] || fail "the second start did not end (a box where the window could be reached?)"
    [[ $code -eq 1 ]] || fail "the second start ended with $code"
    grep -q "Tally Town Vadudevir is already running" "$work/near.err" || fail "the second start said nothing on standard error"
    titled_windows
    ((titled == 1)) || fail "the second start opened a window"
    wait_for_answer "$window" focus || fail "the second start did not give the game's window the keyboard"
    cmp -s "$profile" "$work/kept.xml" || fail "the second start changed the profile"
    [[ $(stat -c %Y "$profile") == $(stat -c %Y "$work/kept.xml") ]] || fail "the second start wrote the profile"
    kill -0 "$first" 2>/dev/null || fail "the first game ended"
    kill "$other"

    # Meanwhile the first game's window is hidden: hidden, the game draws nothing and sleeps, and the
    # starts on the other display reach no window of it either way.
    xdotool windowunmap --sync "$window"
    wait_for_boxes 2 "$second" "$again"

    # Ended while its box shows (a launcher's SIGTERM, a logout): the box goes with it, and nothing of
    # it is left running to show it later.
    box_processes=$(pgrep -P "$again")
    kill -TERM "$again"
    wait "$again" 2>/dev/null
    again=""
    # shellcheck disable=SC2086
    wait_until_gone $box_processes || fail "the box's process outlived the second start ended by SIGTERM"
    end=$((SECONDS + 120))
    while titled_windows ":$number" && ((titled > 1)); do
        ((SECONDS < end)) || fail "the box stayed after the second start ended"
        nap 0.05
    done

    # The other box waits for the player until it is closed.
    ((titled == 1)) || fail "the other display shows $titled boxes, not the one left"
    kill -0 "$second" 2>/dev/null || fail "the box did not wait for the player"
    DISPLAY=":$number" xdotool windowfocus --sync "$titled_window" key Return
    wait_for_end "$second"
    code=$?
    second=""
    [[ $code -ne 124 ]] || fail "the box did not close with Return"
    [[ $code -eq 1 ]] || fail "the second start with its box ended with $code"
    grep -q "Tally Town Vadudevir is already running" "$work/second.err" || fail "the second start with its box said nothing on standard error"

    cmp -s "$profile" "$work/kept.xml" || fail "a second start with its box changed the profile"
    [[ $(stat -c %Y "$profile") == $(stat -c %Y "$work/kept.xml") ]] || fail "a second start with its box wrote the profile"
    kill -0 "$first" 2>/dev/null || fail "the first game ended while the boxes showed"
    kill "$elsewhere"
    elsewhere=""
    kill -9 "$first"
    wait "$first" 2>/dev/null
    first=""
fi

if runs window-manager; then
    # Under a window manager: two starts at the same moment, a few times (either may win): the one
    # that lost the folder waits for the other's window, brings it to the front and ends; no box opens
    # at any moment. The game that won the first race then shows that a later start brings it back
    # from minimised, and dies without a word (killed, as in a crash): the next race's winner runs as
    # usual and ends with 0 at Alt+F4.
    start_screen_probe
    start_openbox
    for race in 1 2 3; do
        "$game" >"$work/race1" 2>&1 &
        one=$!
        "$game" >"$work/race2" 2>&1 &
        two=$!
        end=$((SECONDS + 120))
        while kill -0 "$one" 2>/dev/null && kill -0 "$two" 2>/dev/null; do
            titled_windows
            ((titled < 2)) || fail "race $race: a box opened beside the game"
            ((SECONDS < end)) || fail "race $race: neither start ended"
            nap 0.05
        done
        if kill -0 "$one" 2>/dev/null; then
            winner=$one loser=$two lost=race2 won=race1
        else
            winner=$two loser=$one lost=race1 won=race2
        fi
        wait "$loser"
        code=$?
        [[ $code -eq 1 ]] || fail "race $race: the start that lost ended with $code"
        grep -q "Tally Town Vadudevir is already running" "$work/$lost" || fail "race $race: the start that lost said nothing"
        grep -q "Can't bring the window" "$work/$lost" && fail "race $race: the start that lost did not reach the game's window"
        window=$(find_game_window)
        [[ -n "$window" ]] || fail "race $race: no game window"
        wait_for_answer "$window" active || fail "race $race: the game is not in front"
        titled_windows
        ((titled == 1)) || fail "race $race: a box or a second window opened"
        if ((race == 1)); then
            # The full-screen game, minimised when another program took the keyboard, comes back to
            # the front when it is started again. It knows it lost the keyboard once that is the last
            # word of its log about the focus.
            wait_for_line "^Application::calculateViewport input_k" "$work/$won" || fail "the game never ran under openbox"
            focus_another_window
            wait_for_line 'focus lost(?![\s\S]*focus gained)' "$work/$won" || fail "the game never lost the focus"
            timeout 120 "$game" >"$work/second" 2>"$work/second.err"
            code=$?
            [[ $code -eq 1 ]] || fail "the second start under openbox ended with $code"
            wait_for_answer "$window" active || fail "the second start did not bring the game to the front under openbox"
            wait_for_answer IsViewable map-state "$window" || fail "the game's window was not shown again under openbox"
            kill -0 "$winner" 2>/dev/null || fail "the game ended under openbox"
            kill -9 "$winner"
            wait "$winner" 2>/dev/null
        elif ((race == 2)); then
            wait_for_line "^Application::calculateViewport input_k" "$work/$won" ||
                fail "after the first game died, the next start never ran"
            close_with_alt_f4 "$winner" "$window"
            code=$?
            [[ $code -eq 0 ]] || fail "the game started after the crash ended with $code"
            grep -q "already running" "$work/$won" && fail "the game started after the crash found the folder held"
        else
            kill -9 "$winner"
            wait "$winner" 2>/dev/null
        fi
        one="" two=""
    done
fi

echo "PASS"
