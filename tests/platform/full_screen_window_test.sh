#!/usr/bin/env bash
# Every way of switching between the full screen and the window ends in the same picture and the same
# mapping of clicks, under a real window manager (openbox on an X server of its own): the
# Full screen check box of the main menu and of the pause menu, each both ways, and Alt+Return. After
# each switch the whole design is drawn where it belongs (no black band at its top or bottom, the
# letterbox bars black), the box shows the mode at its place, the next click on it lands (which switches
# back), and the full screen covers the screen from its top left corner. The window is kept above the
# others while it covers the screen and is an ordinary window, no longer above them, after each switch
# back to the window; it shows the game's icon in every size. Then Escape on the main menu asks
# whether to quit: Escape again stays, Quit ends the game.
set -uo pipefail
source "$(dirname "$0")/../support/game_window.sh"
game="$1"
begin_window_test log
# Half the usual screen: a quarter of the pixels to rasterize in software at each switch, when the game
# makes its pictures anew for the new size.
screen_width=960 screen_height=600
start_server_with_openbox "${screen_width}x${screen_height}x24"

# A player known from an earlier game: the menu opens without asking for a name, in the full screen.
write_known_player

"$game" >"$work/log" 2>&1 &
pid=$!
stop_at_end pid
window=$(find_game_window)
[[ -n "$window" ]] || fail "no window"

# The icon in every size a dock or a task switcher shows, so that none is scaled up.
wait_for_icon_sizes "16x16 32x32 48x48 64x64 128x128 256x256"

# Where the design (1920 x 1080) lies on the screen, its scale in tenths: the full screen shows it
# across the screen's width, in the screen's middle between black bars; the window, four fifths of the
# screen's width, wherever its client area is.
full_size="${screen_width}x$screen_height"
bar=$(((screen_height - screen_width * 9 / 16) / 2))
window_width=$((screen_width * 4 / 5))
window_size="${window_width}x$((window_width * 9 / 16))"
place() {
    mode="$1"
    if [[ $mode == full ]]; then
        ox=0 oy=$bar scale=$((screen_width * 10 / 1920))
    else
        ask_probe at "$window" && IFS=, read -r ox oy <<<"$answer"
        scale=$((window_width * 10 / 1920))
    fi
}
# The game starts in the full screen.
place full
# The screen points of design points "X Y [X Y...]", in the array $spot (sums, not a subshell each).
on_screen() {
    spot=()
    while (($# >= 2)); do
        spot+=($((ox + $1 * scale / 10)) $((oy + $2 * scale / 10)))
        shift 2
    done
}
# The colours "r g b" of screen points "X Y", from one picture, in the array $seen (empty when the
# screen probe gave no answer).
colours() {
    seen=()
    ask_probe colours "$@" && IFS=, read -r -a seen <<<"$answer"
}
black() { (($1 + $2 + $3 < 12)); }
teal() { (($1 < 120 && $2 > 150 && $3 > 140)); }
cream() { (($1 > 230 && $2 > 220 && $3 > 200)); }

# Waits until the picture is the design's for the mode: its top and bottom rows drawn, the letterbox
# bars (full screen) black, and the check box at design (X, Y) teal (full screen) or cream (window):
# looked at in its upper left quarter, 12 units up and left of its middle, clear of the check mark
# that crosses its middle. $3 names the step.
# In the window, its place is read again at each look: the window manager may still be moving the
# window once it has its size.
wait_for_picture() {
    local x="$1" y="$2" step="$3" end=$((SECONDS + 120)) box points
    while true; do
        [[ $mode == full ]] || place window
        points=($((ox + 960 * scale / 10)) $((oy + 2 * scale / 10)) $((ox + 960 * scale / 10)) $((oy + 1077 * scale / 10))
            $((ox + (x - 12) * scale / 10)) $((oy + (y - 12) * scale / 10))
            $((screen_width / 2)) $((bar / 2)) $((screen_width / 2)) $((screen_height - bar / 2)))
        colours "${points[@]}"
        box=cream
        [[ $mode == full ]] && box=teal
        if ((${#seen[@]} == 5)) && ! black ${seen[0]} && ! black ${seen[1]} && $box ${seen[2]} &&
            { [[ $mode != full ]] || { black ${seen[3]} && black ${seen[4]}; }; }; then
            return 0
        fi
        ((SECONDS < end)) || fail "$step: not the $mode picture (top ${seen[0]:-}, bottom ${seen[1]:-}, box ${seen[2]:-}, bars ${seen[3]:-} / ${seen[4]:-})"
        nap 0.2
    done
}
# Waits until the full screen covers the screen from its top left corner.
wait_for_full_screen() {
    wait_for_geometry "$full_size"
    wait_for_answer 0,0 at "$window" || fail "$1: the full screen's top left corner is at $answer"
}
# Waits until the window is kept above the others ($1 "above") or no longer is ($1 "not"); $2 names
# the step.
wait_above() {
    local now end=$((SECONDS + 120))
    while true; do
        now=not
        ask_probe atoms "$window" _NET_WM_STATE && [[ " $answer " == *" _NET_WM_STATE_ABOVE "* ]] && now=above
        [[ $now == "$1" ]] && return 0
        ((SECONDS < end)) || fail "$2: kept above: $now, _NET_WM_STATE $answer"
        nap 0.05
    done
}
to_window() {
    wait_for_geometry "$window_size"
    wait_above not "$1"
    place window
    wait_for_picture "$2" "$3" "$1"
}
to_full_screen() {
    wait_for_full_screen "$1"
    wait_above above "$1"
    place full
    wait_for_picture "$2" "$3" "$1"
}
click() {
    on_screen "$1" "$2"
    xdotool mousemove "${spot[@]}" click 1
}
orange() { (($1 > 200 && $3 < 120)); }
# Waits until the design point (X, Y) has a colour of the kind ($1: teal, cream or orange), then until
# the region of W x H design units around it stands still (three captures alike): nothing in it
# slides in or fades any more. $6 names the step.
wait_for_colour() {
    local kind="$1" x="$2" y="$3" w="$4" h="$5" step="$6" now last="" same=0 end=$((SECONDS + 120)) point region
    on_screen "$x" "$y" $((x - w / 2)) $((y - h / 2))
    point=("${spot[@]:0:2}")
    region=("${spot[@]:2:2}" "$((w * scale / 10))" "$((h * scale / 10))")
    until colours "${point[@]}" && $kind ${seen[0]}; do
        ((SECONDS < end)) || fail "$step: no $kind at ($x, $y) but ${seen[0]:-nothing}"
        nap 0.2
    done
    while ((same < 2)); do
        ask_probe signature "${region[@]}" && now=$answer || now=""
        [[ -n $now && $now == "$last" ]] && ((++same)) || same=0
        last=$now
        ((SECONDS < end)) || fail "$step: never stood still"
        nap 0.2
    done
}
alt_return() { xdotool windowfocus --sync "$window" keydown alt keydown Return keyup Return keyup alt; }

# The main menu's box, at design (988, 916).
to_full_screen "the start" 988 916
click 988 916
to_window "the main menu's box" 988 916
click 988 916
to_full_screen "the main menu's box again" 988 916
alt_return
to_window "Alt+Return" 988 916
alt_return
to_full_screen "Alt+Return again" 988 916
click 988 916
to_window "the main menu's box after Alt+Return" 988 916
alt_return
to_full_screen "Alt+Return after the box" 988 916

# The pause menu's box, at design (1148, 508), in level 1: its card opens the level selection, whose
# "Play next level" starts the level and its tutorial card, then the level's goals, whose "Play"
# starts the game; Escape then opens the pause menu.
click 480 552
wait_for_colour orange 1668 984 400 90 "the level selection"
click 1668 984
wait_for_colour cream 1476 500 400 400 "the tutorial's card"
click 1476 744
wait_for_colour orange 820 734 200 60 "the level's goals"
click 960 744
wait_for_colour teal 1530 974 300 80 "level 1 without its card"
xdotool windowfocus --sync "$window" key Escape
wait_for_picture 1148 508 "the pause menu"
click 1148 508
to_window "the pause menu's box" 1148 508
click 1148 508
to_full_screen "the pause menu's box again" 1148 508

# "Main menu" leaves the level (no move was made) for the level selection, whose "Back" leads to the
# map.
click 1256 704
wait_for_colour teal 228 984 360 90 "the level selection again"
click 228 984
wait_for_picture 988 916 "back on the main menu"

# Escape asks; the question's panel covers the middle of the map, its Quit button is teal.
question() {
    local end=$((SECONDS + 120)) points
    on_screen 960 560 1212 744
    points=("${spot[@]}")
    while true; do
        colours "${points[@]}"
        if ((${#seen[@]} == 2)); then
            [[ $1 == shown ]] && cream ${seen[0]} && teal ${seen[1]} && return 0
            [[ $1 == gone ]] && ! cream ${seen[0]} && ! teal ${seen[1]} && return 0
        fi
        ((SECONDS < end)) || fail "the question to quit is not $1 (${seen[0]:-} / ${seen[1]:-})"
        nap 0.2
    done
}
xdotool windowfocus --sync "$window" key Escape
question shown
xdotool windowfocus --sync "$window" key Escape
question gone
kill -0 "$pid" 2>/dev/null || fail "Escape on the question ended the game"
xdotool windowfocus --sync "$window" key Escape
question shown
click 1212 744
wait_for_end "$pid"
code=$?
pid=""
[[ $code -ne 124 ]] || fail "Quit did not end the game"
[[ $code -eq 0 ]] || fail "the game ended with $code"
echo "PASS"
