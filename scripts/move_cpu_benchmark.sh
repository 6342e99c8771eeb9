#!/usr/bin/env bash
# The main thread's CPU per settled move on the game screen, as a player makes the moves: the game in
# full screen in a real window under openbox (an X server of its own, 1920x1200 or BENCHMARK_SCREEN as
# scripts/benchmark_window.sh says, software OpenGL, no audio device), started on a known player's
# main menu, the first level reached through its map, its tutorial and goals cards (each screen
# waited for on the screen before the next click), then MOVES arrow keys (Left, Up, Right, Down in
# turn), each given time to settle (until the game has stored its move, 0.7 s at most). The figure is
# the main thread's time on a CPU (/proc/PID/task/PID/schedstat) over the keys, divided by the moves the game
# made of them: the game, stopped as a kill stops it, stores the running game, whose "movesMade" says
# how many keys moved the board. A game that made no move, or fewer than half as many moves as keys
# (a screen that did not take them), ends the script before its round's figures are printed. Every
# game given is measured in each round, the order alternating (the first game first in odd rounds,
# last in even ones), all on this repository's data, so that builds are compared on the same level;
# with STILL_LOAD=N, N busy workers (stress-ng --cpu N) load the machine for the whole run. Prints
# each round's figures, then the medians and their ratio to the first game's. Run from the
# repository root.
#
#   scripts/move_cpu_benchmark.sh [ROUNDS=5] [MOVES=20] [GAME...]   (default: the release build's game)
set -uo pipefail
rounds="${1:-5}"
moves="${2:-20}"
shift 2 2>/dev/null || shift $#
games=("$@")
((${#games[@]})) || games=(build/release/game/tallytown)
# Level 1 is lost after 33 moves: a longer run would measure its end.
((moves <= 30)) || { echo "move_cpu_benchmark: at most 30 moves, within the first level's limit" >&2; exit 1; }
source tests/support/game_window.sh
source scripts/benchmark_window.sh
begin_window_test log
pid="" load=""
stop_at_end pid load
for program in "${games[@]}"; do
    [[ -x "$program" ]] || fail "no $program (make build-release)"
done
start_server_with_openbox "$benchmark_screen"
export LIBGL_ALWAYS_SOFTWARE=1
start_load

main_thread_ns() { read -r ns _ <"/proc/$pid/task/$pid/schedstat" && echo "$ns"; }
keys=(Left Up Right Down)
# Prints "LABEL MILLISECONDS-PER-MOVE" for one game.
measure_game() {
    rm -rf "$work/home"
    write_known_player
    SDL_AUDIODRIVER=none "$1" >"$work/log" 2>&1 &
    pid=$!
    local window before after made
    window=$(find_game_window)
    [[ -n "$window" ]] || fail "$2: no window"
    to_level_one && goals_to_board
    local stored=0 look
    before=$(main_thread_ns)
    for ((move = 0; move < moves; ++move)); do
        xdotool key --window "$window" "${keys[move % 4]}"
        # The next key once the game has stored the move, which it does when the move has settled;
        # after 0.7 s where it stores nothing (a key that moved nothing, a build that stores its game
        # only when it ends).
        for ((look = 0; look < 14; ++look)); do
            saved_moves_are $((stored + 1)) && ((++stored)) && break
            nap 0.05
        done
    done
    # The last move settles inside the count: where it was not seen stored, it is given a second.
    ((look < 14)) || nap 1
    after=$(main_thread_ns)
    kill "$pid"
    wait "$pid" 2>/dev/null
    pid=""
    made=$(saved_moves)
    [[ -n "$made" ]] && ((made * 2 >= moves)) || fail "$2: ${made:-no} moves made of $moves keys"
    awk -v n=$((after - before)) -v m="$made" -v k="$moves" -v l="$2" \
        'BEGIN { printf "%s %.3f (%d moves of %d keys)\n", l, n / m / 1e6, m, k }'
}

results="$work/results"
for round in $(seq "$rounds"); do
    echo "round $round:"
    round_order "$round" "${#games[@]}"
    for index in "${order[@]}"; do
        # Not in a pipeline: a failure ends the script, and the game's process id stays its own.
        measure_game "${games[$index]}" "game$((index + 1))" >"$work/now"
        tee -a "$results" <"$work/now"
    done
done
echo
for index in "${!games[@]}"; do
    echo "game$((index + 1)): ${games[$index]}"
done
echo "medians of $rounds rounds, main-thread CPU per settled move over $moves keys on level 1 (ratio to game1):"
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
