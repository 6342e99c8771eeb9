#!/usr/bin/env bash
# A new player's first game in the real window, driven through the display as a player would: the
# splash, the question for a name, the episode and its first level, the tutorial and the goals, level 1
# begun with an arrow key and a mouse drag and left with Alt+F4; at the next start, a game of level 1
# stored one move before its win resumed and won, and the reward of the achievement it earns taken from
# the scrolled achievement list; the window shows the game's icon. Screenshots are checked at each
# step; the mix is recorded through SDL's "disk" driver and must not be silent; the won level is in the
# profile after Alt+F4. SHOTS=<folder> keeps the screenshots.
# The two starts share nothing (the second begins from a stored profile), so that a run can take them
# side by side, each on a display of its own: a second argument "first" or "next" runs one of them.
#   first_game_window_test.sh GAME [first|next]
set -uo pipefail
source "$(dirname "$0")/../support/game_window.sh"
game="$1"
part="${2:-both}"
[[ $part == first || $part == next || $part == both ]] || { echo "usage: $0 GAME [first|next]"; exit 2; }
begin_window_test log log-resumed
shots="${SHOTS:-$work}"
mkdir -p "$shots"
export SDL_AUDIODRIVER=disk
pid=""
stop_at_end pid

# The game covers the screen's width with its 16:9 picture, in the screen's middle. Positions below
# are in the game's design units (1920 x 1080); these turn them into the screen's pixels. A small
# screen keeps the software rasterizer's work, and so the test's, small.
read -r screen_width screen_height < <(xdotool getdisplaygeometry)
top=$(((screen_height - screen_width * 9 / 16) / 2))
# A region "X Y W H" in design units as "X Y W H" in the screen's pixels, in $pixels.
region() {
    local width=$(($3 * screen_width / 1920)) height=$(($4 * screen_width / 1920))
    pixels="$(($1 * screen_width / 1920)) $((top + $2 * screen_width / 1920)) $((width > 0 ? width : 1)) $((height > 0 ? height : 1))"
}

# Each look at the screen is one question to the screen probe; nothing is written to disk unless
# SHOTS asks to keep the screens, under the names given.
start_screen_probe
shot() { [[ -z "${SHOTS:-}" ]] || import -window root "$shots/$1.png"; }
# Asks the probe about a region "X Y W H" (design units): look NAME QUESTION X Y W H, answer in $answer.
look() {
    shot "$1"
    region "$3" "$4" "$5" "$6"
    ask_probe "$2" "$pixels"
}
# The colours "r g b" (0..255) of points "X Y", in design units, from one picture: in the array
# $seen, and a line each on standard output.
colours() {
    local name="$1" points=()
    shift
    while (($# >= 2)); do
        points+=("$(($1 * screen_width / 1920))" "$((top + $2 * screen_width / 1920))")
        shift 2
    done
    shot "$name"
    seen=()
    ask_probe colours "${points[@]}" && IFS=, read -r -a seen <<<"$answer"
    ((${#seen[@]})) && printf '%s\n' "${seen[@]}"
}
# Whether a colour "r g b" is of a kind: bright, dark, orange (the buttons') or teal (the second
# buttons').
looks() {
    local kind="$1" r="$2" g="$3" b="$4" luminance
    luminance=$(((2126 * r + 7152 * g + 722 * b) / 10000))
    case "$kind" in
        bright) ((luminance > 178)) ;;
        dark) ((luminance < 89)) ;;
        orange) ((r > 200 && b < 120)) ;;
        teal) ((r < 120 && g > 150 && b > 140)) ;;
        *) return 1 ;;
    esac
}
# A fingerprint of a region "X Y W H", in $answer: it changes whenever anything in it does.
signature() { look "$1" signature "$2" "$3" "$4" "$5"; }
# The share (0..1) of dark pixels in a region "X Y W H", in $answer.
ink() { look "$1" ink "$2" "$3" "$4" "$5"; }

# Every wait below polls the screen until what it waits for shows, for two generous minutes at most:
# a slow machine only makes it take longer.
patience=120
# Waits until every check ("bright X Y", "dark X Y", "orange X Y" or "teal X Y") holds, taking a shot
# named $1 each time.
wait_for() {
    local name="$1"
    shift
    local checks=("$@") check kind x y points=() all end=$((SECONDS + patience))
    for check in "${checks[@]}"; do
        read -r kind x y <<<"$check"
        points+=("$x" "$y")
    done
    while ((SECONDS < end)); do
        colours "$name" "${points[@]}" >/dev/null
        all=true
        for i in "${!checks[@]}"; do
            read -r kind x y <<<"${checks[$i]}"
            [[ -n "${seen[$i]:-}" ]] && looks "$kind" ${seen[$i]} || all=false
        done
        [[ $all == true ]] && return 0
        nap 0.2
    done
    fail "$name: not ${checks[*]}"
}
# Waits until a region "X Y W H" stands still: the same in three shots running (nothing in it slides,
# grows or fades any more).
wait_still() {
    local name="$1" region=("${@:2}") last="" same=0 now end=$((SECONDS + patience))
    while ((SECONDS < end)); do
        signature "$name" "${region[@]}" && now=$answer || now=""
        if [[ -n $now && $now == "$last" ]]; then
            ((++same >= 2)) && return 0
        else
            same=0
        fi
        last=$now
        nap 0.2
    done
    fail "$name: ${region[*]} never stood still"
}
click() { xdotool mousemove $(($1 * screen_width / 1920)) $((top + $2 * screen_width / 1920)) click 1; }
# A drag in six steps: the game reads where the press and the release are, not how fast they come.
# One xdotool for the whole drag, each step sent as its own motion.
drag() {
    local steps=(mousemove $(($1 * screen_width / 1920)) $((top + $2 * screen_width / 1920)) mousedown 1) step
    for step in 1 2 3 4 5 6; do
        steps+=(mousemove $((($1 + ($3 - $1) * step / 6) * screen_width / 1920))
            $((top + ($2 + ($4 - $2) * step / 6) * screen_width / 1920)))
    done
    xdotool "${steps[@]}" mouseup 1
}

# Moves from a stored list (a file of L, R, U and D, one a line), the first $2 of them (all without
# $2), every other move of the game dragged instead of pressed. A move is taken when the count of
# moves left changes; one sent while the last still settles is refused, so the board must stand still
# before the next, and a move that changed nothing in a while is sent again (one sent twice while it
# settles is refused the second time).
counter=(1740 239 100 40)
board=(48 48 984 984)
played=0
send() {
    case "$1" in
        key:*) xdotool key "${1#key:}" ;;
        drag:left) drag 800 540 300 540 ;;
        drag:right) drag 300 540 800 540 ;;
        drag:up) drag 540 800 540 300 ;;
        drag:down) drag 540 300 540 800 ;;
    esac
}
play_moves() {
    local list="$1" count="${2:-}" moves=() letter key move before sent end
    while read -r letter; do
        case "$letter" in
            L) key=Left ;;
            R) key=Right ;;
            U) key=Up ;;
            D) key=Down ;;
            *) continue ;;
        esac
        if (( (played + ${#moves[@]}) % 2 == 0 )); then moves+=("key:$key"); else moves+=("drag:${key,,}"); fi
    done <"$list"
    (( ${#moves[@]} > 0 )) || fail "no moves in $list"
    for move in "${moves[@]:0:${count:-${#moves[@]}}}"; do
        signature 5-move "${counter[@]}"
        before=$answer
        send "$move"
        sent=$SECONDS
        end=$((SECONDS + patience))
        while ! signature 5-move "${counter[@]}" || [[ $answer == "$before" ]]; do
            ((SECONDS < end)) || fail "the move $move was never taken"
            if ((SECONDS - sent >= 5)); then
                send "$move"
                sent=$SECONDS
            fi
            nap 0.2
        done
        wait_still 5-move "${board[@]}"
        ((++played))
    done
}

# The first start: a new player from the splash to level 1's first two moves.
first_start() {
export SDL_DISKAUDIOFILE="$work/mix.raw"
"$game" >"$work/log" 2>&1 &
pid=$!
window=$(find_game_window)
[[ -n "$window" ]] || fail "no window"

# The splash: the title on a plain background. It lasts a moment only (some two seconds and a half of
# the game's clock), so the test looks at the title's stretch of the screen alone, twenty times a
# second, until it shows the splash's bright background (its top left corner) with the title's colours
# on it.
# The probe gives the corner's luma with six decimals: without the point, millionths.
colours="" corner=""
end=$((SECONDS + patience))
until look 1-splash kinds 460 460 1000 160 && read -r colours corner <<<"$answer" &&
    ((10#${corner/./} > 700000 && colours > 8)); do
    ((SECONDS < end)) || fail "the splash never showed its title (last seen: $colours colours, corner $corner)"
    nap 0.05
done

# The question for a name over the main menu; Ann is typed and added.
# The question: a bright panel over the dimmed menu (the splash is bright all over). Its title stands
# still before the name is typed, and the name shows in the field before Add is clicked.
wait_for 2-name "bright 1300 400" "dark 200 400"
wait_still 2-name 746 300 430 48
xdotool windowfocus --sync "$window"
xdotool type --delay 40 Ann
# The share with six decimals: without the point, millionths.
typed() { ink 2-name 640 445 640 68 && ((10#${answer/./} > 10000)); }
end=$((SECONDS + patience))
until typed; do
    ((SECONDS < end)) || fail "the name typed never showed"
    nap 0.2
done
click 1212 744
wait_for 3-menu "dark 1300 400"

# The episode's card opens the level selection (level 1's button and "Play next level" in orange),
# whose "Play next level" starts level 1 and its tutorial.
click 480 552
wait_for 3-levels "orange 180 258" "orange 1668 984"
wait_still 3-levels 1460 940 420 90
click 1668 984
# The tutorial's card stands beside the board, over the dimmed right-hand side.
wait_for 4-tutorial "bright 1476 500" "dark 1060 100"
wait_still 4-tutorial 1276 400 400 400
click 1476 744
# The card gives way to the level's goals, whose orange "Play" starts the game.
wait_for 4-goals "orange 820 734" "bright 1300 500"
wait_still 4-goals 720 696 480 96
click 960 744
wait_for 5-board "dark 540 663"
read -r r g b <<<"$(colours 5-board 540 663)"
(( b > r + 20 )) || fail "no slate board where the board should be ($r $g $b)"

# Level 1 starts on its stored winning list (the game's own start replays it spawn for spawn), a move
# pressed and one dragged. Alt+F4 then leaves the game, which is stored.
play_moves data/levels/001.moves 2
close_with_alt_f4 "$pid" "$window"
code=$?
[[ $code -ne 124 ]] || fail "the game did not end after Alt+F4 in level 1"
[[ $code -eq 0 ]] || fail "the game ended with $code after Alt+F4 in level 1"
}

# The next start: a stored game of level 1 won, and the reward it earns taken.
next_start() {
# The rest of the list is replayed headless (GameLevelSolutions); here Ann comes back to a game of
# level 1 that the game stored one move before the win (tests/fixtures/screens/end_to_end/). The next
# start goes straight back into it, and the last move wins.
mkdir -p "$XDG_DATA_HOME/TallyTown"
cp tests/fixtures/screens/end_to_end/level1_last_move.xml "$XDG_DATA_HOME/TallyTown/users.xml"
export SDL_DISKAUDIOFILE="$work/mix-resumed.raw"
"$game" >"$work/log-resumed" 2>&1 &
pid=$!
window=$(find_game_window)
[[ -n "$window" ]] || fail "no window at the next start"
# The game screen: its panel bright beside the board (the map is dark there), the board's slate where
# the board lies; then the board and the count of moves left standing still.
wait_for 5-resumed "bright 1300 700" "dark 540 663"
read -r r g b <<<"$(colours 5-resumed 540 663)"
(( b > r + 20 )) || fail "no slate board where the board should be at the next start ($r $g $b)"
wait_still 5-resumed "${board[@]}"
wait_still 5-resumed "${counter[@]}"
play_moves tests/fixtures/screens/end_to_end/level1_last_move.moves
# The level's result comes up over the board (the point lies between two columns of cells, and on the pop-up's plain panel).
wait_for 6-won "bright 540 300"

# The win pop-up's "Main menu" opens the level selection, where level 2 is now the one to play; its
# "Back" leads to the map, whose "Achievements" opens the list of achievements.
click 1182 704
wait_for 7-levels "orange 380 258" "orange 1668 984"
wait_still 7-levels 48 940 420 90
click 228 984
wait_for 7-menu "teal 940 996"
wait_still 7-menu 900 960 430 70
click 1116 996
wait_for 7-achievements "bright 960 300"
wait_still 7-achievements 360 190 1200 720

# The list is dragged a little at a time, held before letting go so that it barely glides on, until
# the reward of "Starter" (won by the first level) stands in the window: the first orange button in the
# column of the rewards. A drag that no longer moves the list turns the search the other way. The
# button takes the click, and the reward is in the profile.
reward_button() {
    local x y height
    shot "$1"
    region 1396 190 1 720
    read -r x y _ height <<<"$pixels"
    ask_probe column "$x" "$y" "$height" || return
    # A run of orange shorter than half a button is one cut by the window's edge: a click there may
    # land outside the window, so the search goes on past it.
    tr ' ' '\n' <<<"$answer" |
        awk -F, -v scale="$screen_width" '
            function done() { if (first != "" && (last - first + 1) * 1920 / scale >= 32) { print 190 + int((first + last) / 2 * 1920 / scale); found = 1; exit } first = "" }
            { y = NR - 1; if ($1 > 200 && $3 < 120) { if (first == "") first = y; last = y } else done() }
            END { if (!found) done() }'
}
list=(360 190 1200 720)
# One xdotool for the whole drag, its pauses included.
scroll() {
    local from="$1" to="$2" step
    local x=$((1396 * screen_width / 1920))
    local steps=(mousemove "$x" $((top + from * screen_width / 1920)) mousedown 1)
    for step in 1 2 3 4; do
        steps+=(mousemove "$x" $((top + (from + (to - from) * step / 4) * screen_width / 1920)) sleep 0.05)
    done
    # The list flings on at the drag's whole distance over its whole time, slowing at 3000 units a
    # second squared: a drag of 560 units held half a second (0.7 s in all at least) glides on some
    # 110 units more, 670 of the 720 in view at most, so that a button cut by the window's lower edge
    # comes whole into view at the next look.
    xdotool "${steps[@]}" sleep 0.5 mouseup 1
}
profile="$XDG_DATA_HOME/TallyTown/users.xml"
reward_taken() { ask_probe plist-has "$profile" Ann achievementRewards starter && [[ $answer == yes ]]; }
drags=(880 320)
for _ in $(seq 20); do
    button=$(reward_button 7-achievements)
    [[ -n "$button" ]] && break
    signature 7-achievements "${list[@]}"
    before=$answer
    scroll "${drags[@]}"
    wait_still 7-achievements "${list[@]}"
    signature 7-achievements "${list[@]}"
    [[ $answer != "$before" ]] || drags=("${drags[1]}" "${drags[0]}")
done
[[ -n "$button" ]] || fail "the reward of \"Starter\" never came into the list's window"
shot 8-scrolled
click 1396 "$button"
end=$((SECONDS + patience))
until reward_taken; do
    ((SECONDS < end)) || fail "the reward of \"Starter\" was not taken"
    nap 0.2
done
shot 9-reward-taken

# The window shows the game's icon in every size a desktop shows it.
wait_for_icon_sizes "16x16 32x32 48x48 64x64 128x128 256x256"

close_with_alt_f4 "$pid" "$window"
code=$?
[[ $code -ne 124 ]] || fail "the game did not end after Alt+F4"
[[ $code -eq 0 ]] || fail "the game ended with $code"

ask_probe plist-has "$profile" Ann levelResults 1 && [[ $answer == yes ]] || fail "level 1 is not won in the profile"
}

[[ $part == next ]] || first_start
[[ $part == first ]] || next_start

logs=() mixes=()
for name in log log-resumed; do [[ -f "$work/$name" ]] && logs+=("$work/$name"); done
for name in mix.raw mix-resumed.raw; do [[ -f "$work/$name" ]] && mixes+=("$work/$name"); done
missing=$(cat "${logs[@]}" | grep -E "File not found|Can't open or parse" | grep -v -E "device.txt|devmode.txt|users.xml")
[[ -z "$missing" ]] || fail "files missing: $missing"

# Each start is heard for a few seconds at least: the menu's music, the game's, the win's jingle.
"$python" - "${mixes[@]}" <<'PY' || fail "the game was silent"
import array, math, sys
mix = array.array("h", b"".join(open(path, "rb").read() for path in sys.argv[1:]))
seconds = len(mix) / 2 / 22050
rms = math.sqrt(sum(s * s for s in mix) / max(len(mix), 1)) / 32768
print(f"mix: {seconds:.1f} s, rms {rms:.3f}")
sys.exit(0 if seconds > 2.5 * (len(sys.argv) - 1) and rms > 0.02 else 1)
PY
echo "PASS"
