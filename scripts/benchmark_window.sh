# Sourced by the benchmarks that drive the game's real window (scripts/still_benchmark.sh,
# scripts/move_cpu_benchmark.sh), after tests/support/game_window.sh: the way a player goes from the
# map to level 1's board, each screen waited for on the screen itself before the next click, and the
# check that the moves were made. The looks need the screen probe, which start_server_with_openbox
# starts with the X server. The game is in full screen; positions below are in the game's design units
# (1920 x 1080), which cover the screen's width in its middle: on the usual 1920 x 1200 screen they are
# its pixels, 60 down.

# The screen of the X server the benchmarks start ($benchmark_screen): BENCHMARK_SCREEN, WIDTHxHEIGHTxDEPTH
# (1920x1200x24 when unset). The test suite's short forms, which measure nothing that is judged, take a
# half-size screen: a quarter of the pixels for the software rasterizer.
benchmark_screen=${BENCHMARK_SCREEN:-1920x1200x24}
IFS=x read -r screen_width screen_height _ <<<"$benchmark_screen"
design_top=$(((screen_height - screen_width * 9 / 16) / 2))
# Clicks the design point (X, Y).
click_design() { xdotool mousemove $(($1 * screen_width / 1920)) $((design_top + $2 * screen_width / 1920)) click 1; }

# With STILL_LOAD=N in the environment, start_load runs N busy workers (stress-ng --cpu N, from Debian)
# beside the measurements; their process id is in $load, for the script to stop at its end.
start_load() {
    [[ -n "${STILL_LOAD:-}" ]] || return 0
    command -v stress-ng >/dev/null || fail "STILL_LOAD needs stress-ng (apt-get install stress-ng)"
    stress-ng --cpu "$STILL_LOAD" --quiet &
    load=$!
    echo "beside stress-ng --cpu $STILL_LOAD"
}

# The colours "r g b" of design points "X Y", from one picture, in the array $seen.
design_colours() {
    local points=() x y
    while (($# >= 2)); do
        x=$1 y=$2
        shift 2
        points+=($((x * screen_width / 1920)) $((design_top + y * screen_width / 1920)))
    done
    seen=()
    ask_probe colours "${points[@]}" && IFS=, read -r -a seen <<<"$answer"
}
teal() { (($1 < 120 && $2 > 150 && $3 > 140)); }
cream() { (($1 > 230 && $2 > 220 && $3 > 200)); }
orange() { (($1 > 200 && $3 < 120)); }
# Whether the design point (X, Y) shows a colour of the kind ($1: teal, cream or orange) and the
# region of W x H design units around it stands still (three pictures alike: nothing in it slides in
# or fades any more), within $6 seconds.
shows_still() {
    local kind="$1" x="$2" y="$3" w="$4" h="$5" end=$((SECONDS + $6)) now last="" same=0
    until design_colours "$x" "$y" && ((${#seen[@]})) && $kind ${seen[0]}; do
        ((SECONDS < end)) || return 1
        nap 0.2
    done
    while ((same < 2)); do
        ask_probe signature $(((x - w / 2) * screen_width / 1920)) $((design_top + (y - h / 2) * screen_width / 1920)) \
            $((w * screen_width / 1920)) $((h * screen_width / 1920)) && now=$answer || now=""
        [[ -n $now && $now == "$last" ]] && ((++same)) || same=0
        last=$now
        ((SECONDS < end)) || return 1
        nap 0.2
    done
}
# Waits (two minutes at most) until the screen shows what shows_still asks for ($1 to $5); fails,
# naming the step $6, when it never does.
wait_for_screen() {
    shows_still "$1" "$2" "$3" "$4" "$5" 120 || fail "$6: no still $1 at design ($2, $3), but ${seen[0]:-nothing}"
}
# Clicks the design point (X, Y) until the screen shows what shows_still asks for ($3 to $7): a click
# that a loaded machine let through before the screen took it is made again. $8 names the step.
click_for_screen() {
    for _ in 1 2 3 4 5; do
        click_design "$1" "$2"
        shows_still "$3" "$4" "$5" "$6" "$7" 30 && return 0
    done
    fail "$8: no still $3 at design ($4, $5) after five clicks at ($1, $2), but ${seen[0]:-nothing}"
}

# From the main menu of a known player to level 1: the episode's "Open", the level selection's "Play
# next level", then each card a build shows before the board closed by its button (a tutorial's),
# until the level's goals card (true) or the board itself (false: a build that shows no goals card).
# Each look takes the four places at once; what they show is then waited for to stand still.
to_level_one() {
    wait_for_screen orange 480 552 200 80 "the main menu"
    click_for_screen 480 552 orange 1668 984 400 90 "the level selection"
    local end=$((SECONDS + 120))
    while ((SECONDS < end)); do
        design_colours 820 734 1530 974 1668 984 1476 500
        if ((${#seen[@]} == 4)); then
            if orange ${seen[0]}; then
                shows_still orange 820 734 200 60 10 && return 0
            elif teal ${seen[1]}; then
                shows_still teal 1530 974 300 80 10 && return 1
            elif orange ${seen[2]}; then
                shows_still orange 1668 984 400 90 10 && click_design 1668 984
            elif cream ${seen[3]}; then
                shows_still cream 1476 500 400 400 10 && click_design 1476 744
            fi
        fi
        nap 0.2
    done
    fail "level 1: neither its goals card nor its board came"
}
# The goals card's "Play": the board, its HUD's buttons teal (not dimmed by a card).
goals_to_board() {
    click_for_screen 960 744 teal 1530 974 300 80 "level 1's board"
}

# The moves the selected player's saved game counts in the profile ($XDG_DATA_HOME), or nothing when
# it holds none. A game stores its running game when it ends (as a kill ends it), some builds after
# every move too.
saved_moves() {
    ask_probe saved-moves "$XDG_DATA_HOME/TallyTown/users.xml" && [[ $answer != none ]] && echo "$answer"
}
# Whether the saved game counts $1 moves.
saved_moves_are() { ask_probe saved-moves "$XDG_DATA_HOME/TallyTown/users.xml" && [[ $answer == "$1" ]]; }
# The games' indexes in the order of round $1 of $2 games: the first game first in odd rounds, last in
# even ones, so that neither build always has the machine as the other left it. Sets $order.
round_order() {
    local index
    order=()
    for ((index = 0; index < $2; ++index)); do
        order+=($(($1 % 2 ? index : $2 - 1 - index)))
    done
}
