#!/usr/bin/env bash
# The main thread's CPU per settled move on the game screen, as a player makes the moves: the game in
# full screen in a real window under openbox (an X server of its own, 1920x1200, software OpenGL, no
# audio device), started on a known player's main menu, the first level reached through its map, its
# tutorial and goals cards, then MOVES arrow keys (Left, Up, Right, Down in turn), each given time to
# settle. The figure is the main thread's time on a CPU (/proc/PID/task/PID/schedstat) over the moves,
# divided by their number. Every game given is measured in each round in turn, all on this
# repository's data, so that builds are compared on the same level; with STILL_LOAD=N, N busy workers
# (stress-ng --cpu N) load the machine for the whole run. Prints each round's figures, then the
# medians and their ratio to the first game's. Run from the repository root.
#
#   scripts/move_cpu_benchmark.sh [ROUNDS=5] [MOVES=20] [GAME...]   (default: the release build's game)
set -uo pipefail
rounds="${1:-5}"
moves="${2:-20}"
shift 2 2>/dev/null || shift $#
games=("$@")
((${#games[@]})) || games=(build/release/game/tallytown)
source tests/support/game_window.sh
source scripts/benchmark_load.sh
begin_window_test log
pid="" load=""
stop_at_end pid load
for program in "${games[@]}"; do
    [[ -x "$program" ]] || fail "no $program (make build-release)"
done
start_server_with_openbox
export LIBGL_ALWAYS_SOFTWARE=1
start_load

main_thread_ns() { read -r ns _ <"/proc/$pid/task/$pid/schedstat" && echo "$ns"; }
# Seconds for a screen to come; longer on a loaded machine.
pause=2
[[ -n "${STILL_LOAD:-}" ]] && pause=6
click_at() {
    xdotool mousemove --sync "$1" "$2" click 1
    sleep "$pause"
}
keys=(Left Up Right Down)
# Prints "LABEL MILLISECONDS-PER-MOVE" for one game.
measure_game() {
    rm -rf "$work/home"
    XDG_DATA_HOME="$work/home" write_known_player
    XDG_DATA_HOME="$work/home" SDL_AUDIODRIVER=none "$1" >"$work/log" 2>&1 &
    pid=$!
    local window before after
    window=$(find_game_window)
    [[ -n "$window" ]] || fail "$2: no window"
    wait_for_line "^Application::calculateViewport input_k" "$work/log" || fail "$2: the game never ran"
    sleep "$pause"
    # The map's "Open" and "Play next level" (in design units, 1920x1080, shown 60 pixels down), tried
    # again while a loaded machine is still drawing the menu; then Escape past the tutorial card and the
    # goals card's Play.
    local tries=0
    until grep -q "^Board::onEnterStage" "$work/log"; do
        ((++tries <= 10)) || fail "$2: the level did not start"
        click_at 480 612
        click_at 1668 1044
    done
    sleep "$pause"
    xdotool key --window "$window" Escape
    sleep "$pause"
    click_at 960 764
    sleep "$pause"
    before=$(main_thread_ns)
    for ((move = 0; move < moves; ++move)); do
        xdotool key --window "$window" "${keys[move % 4]}"
        sleep 0.7
    done
    # The last move settles inside the count.
    sleep 1
    after=$(main_thread_ns)
    awk -v n=$((after - before)) -v m="$moves" -v l="$2" 'BEGIN { printf "%s %.3f\n", l, n / m / 1e6 }'
    kill "$pid"
    wait "$pid" 2>/dev/null
    pid=""
}

results="$work/results"
for round in $(seq "$rounds"); do
    echo "round $round:"
    for index in "${!games[@]}"; do
        # Not in a pipeline: a failure ends the script, and the game's process id stays its own.
        measure_game "${games[$index]}" "game$((index + 1))" >"$work/now"
        tee -a "$results" <"$work/now"
    done
done
echo
for index in "${!games[@]}"; do
    echo "game$((index + 1)): ${games[$index]}"
done
echo "medians of $rounds rounds, main-thread CPU per settled move over $moves moves on level 1 (ratio to game1):"
sort "$results" | awk '
    { values[$1] = values[$1] " " $2 }
    END {
        for (key in values) {
            n = split(values[key], v, " ")
            for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (v[j] < v[i]) { t = v[i]; v[i] = v[j]; v[j] = t }
            median[key] = n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
        }
        for (key in median) printf "  %-8s %8.3f ms  (%.2f)\n", key, median[key], (median["game1"] > 0 ? median[key] / median["game1"] : 0)
    }' | sort
