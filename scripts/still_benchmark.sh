#!/usr/bin/env bash
# The share of a core of the game's still screens in a real window under a window manager (openbox on
# an X server of its own, 1920x1200; the game in full screen, software OpenGL): the main menu visible,
# minimised and hidden (unmapped), then, from a fresh start, the first level's goals card, its board
# and its pause menu, reached as a player does (clicks and keys), and the level resumed from the game
# saved on the way (a later start); without an audio device and with the music on SDL's dummy driver,
# against the reference run in the same round: SDL2_mixer alone playing the same tune as the platform
# layer plays it (src/oslayer/benchmark/tune_alone). The share is every thread's time on a CPU
# (/proc/PID/task/*/schedstat) over SECONDS of wall time, a few seconds after each change of state;
# the lines "-mixing" are SDL's audio thread alone, the lines "-wakeups" the main thread's voluntary
# context switches a second (/proc/PID/task/PID/status).
# Each game given is measured in every round, in turn, so that two builds can be set side by side.
# With STILL_LOAD=N in the environment, N busy workers (stress-ng --cpu N, from Debian) load the
# machine for the whole run. Prints each round's figures and then the medians. Run from the
# repository root.
#
#   scripts/still_benchmark.sh [ROUNDS=3] [SECONDS=20] [GAME...]   (default: the release build's game)
set -uo pipefail
rounds="${1:-3}"
seconds="${2:-20}"
shift 2 2>/dev/null || shift $#
games=("$@")
((${#games[@]})) || games=(build/release/game/tallytown)
reference=build/release/src/tune_alone
tune=data/music/menu.ogg
source tests/support/game_window.sh
source scripts/benchmark_load.sh
work=$(mktemp -d)
pid="" manager="" server="" load=""
trap 'kill $pid $manager $server $load 2>/dev/null; rm -rf "$work"' EXIT
fail() {
    echo "still_benchmark: $*" >&2
    exit 1
}
for program in "${games[@]}" "$reference"; do
    [[ -x "$program" ]] || fail "no $program (make build-release)"
done

start_server_with_openbox
export LIBGL_ALWAYS_SOFTWARE=1
start_load

# Nanoseconds on a CPU of every thread, of SDL's audio thread (the mixing) alone, and the main thread's
# voluntary context switches (its wakeups).
cpu_ns() {
    local total=0 mixing=0 ns name wakeups
    for task in /proc/"$pid"/task/*; do
        read -r ns _ <"$task/schedstat" 2>/dev/null || continue
        total=$((total + ns))
        read -r name <"$task/comm" 2>/dev/null
        [[ $name == SDLAudio* ]] && mixing=$((mixing + ns))
    done
    wakeups=$(awk '/^voluntary_ctxt_switches/ { print $2 }' /proc/"$pid"/task/"$pid"/status 2>/dev/null)
    echo "$total $mixing ${wakeups:-0}"
}
# Prints "LABEL STATE SHARE" (percent of a core) after 3 s of settling, and "LABEL-mixing STATE SHARE"
# for the audio thread where there is one.
measure() {
    sleep 3
    local cpu0 mixing0 wake0 wall0 cpu1 mixing1 wake1 wall1
    read -r cpu0 mixing0 wake0 <<<"$(cpu_ns)"
    wall0=$(date +%s%N)
    sleep "$seconds"
    read -r cpu1 mixing1 wake1 <<<"$(cpu_ns)"
    wall1=$(date +%s%N)
    awk -v c=$((cpu1 - cpu0)) -v t=$((wall1 - wall0)) -v l="$1 $2" 'BEGIN { printf "%s %.3f\n", l, 100 * c / t }'
    awk -v w=$((wake1 - wake0)) -v t=$((wall1 - wall0)) -v l="$1-wakeups $2" \
        'BEGIN { printf "%s %.3f\n", l, 1e9 * w / t }'
    if ((mixing1 > 0)); then
        awk -v c=$((mixing1 - mixing0)) -v t=$((wall1 - wall0)) -v l="$1-mixing $2" \
            'BEGIN { printf "%s %.3f\n", l, 100 * c / t }'
    fi
}
# One game started on the known player's main menu, measured visible, minimised and hidden.
# $1 the game, $2 the audio driver ("none" opens no device), $3 the label.
still_game() {
    rm -rf "$work/home"
    XDG_DATA_HOME="$work/home" write_known_player
    XDG_DATA_HOME="$work/home" SDL_AUDIODRIVER="$2" "$1" >"$work/log" 2>&1 &
    pid=$!
    local window
    window=$(find_game_window)
    [[ -n "$window" ]] || fail "$3: no window"
    wait_for_line "^Application::calculateViewport input_k" "$work/log" || fail "$3: the game never ran"
    sleep 2
    measure "$3" visible
    xdotool windowminimize --sync "$window"
    xprop -id "$window" WM_STATE | grep -q Iconic || fail "$3: the window did not minimise"
    measure "$3" minimised
    xdotool windowmap --sync "$window"
    sleep 1
    xdotool windowunmap --sync "$window"
    measure "$3" hidden
    xdotool windowmap --sync "$window"
    sleep 2
    # The first level from the map, in design units (1920x1080) shown 60 pixels down: the episode's
    # "Open", "Play next level", Escape past the tutorial card; its goals card.
    click_at 480 612
    click_at 1668 1044
    xdotool key --window "$window" Escape
    measure "$3" goals-card
    # The card's Play, two moves (the game is saved at each rest), then still.
    click_at 960 764
    sleep 1
    xdotool key --window "$window" Left
    sleep 1
    xdotool key --window "$window" Up
    measure "$3" level
    xdotool key --window "$window" Escape
    measure "$3" pause-menu
    kill "$pid"
    wait "$pid" 2>/dev/null
    pid=""
    # A later start resumes the level saved after its last move.
    SDL_AUDIODRIVER="$2" XDG_DATA_HOME="$work/home" "$1" >"$work/log" 2>&1 &
    pid=$!
    window=$(find_game_window)
    [[ -n "$window" ]] || fail "$3: no window"
    wait_for_line "^Board::onEnterStage" "$work/log" || fail "$3: the saved level did not resume"
    sleep 2
    measure "$3" level-resumed
    kill "$pid"
    wait "$pid" 2>/dev/null
    pid=""
}
click_at() {
    xdotool mousemove --sync "$1" "$2" click 1
    sleep 1.5
}

results="$work/results"
for round in $(seq "$rounds"); do
    echo "round $round:"
    for index in "${!games[@]}"; do
        label="game$((index + 1))"
        # Not in a pipeline: the game's process id stays this shell's, for the trap.
        still_game "${games[$index]}" none "$label-silent" >"$work/now"
        still_game "${games[$index]}" dummy "$label-music" >>"$work/now"
        tee -a "$results" <"$work/now"
    done
    share=$(SDL_AUDIODRIVER=dummy "$reference" "$tune" 22050 512 "$seconds" | awk '/^core_share/ { printf "%.3f", 100 * $2 }')
    echo "tune-alone playing $share" | tee -a "$results"
done
echo
for index in "${!games[@]}"; do
    echo "game$((index + 1)): ${games[$index]}"
done
echo "medians of $rounds rounds, % of a core over $seconds s (ratio to SDL2_mixer alone playing $tune):"
sort "$results" | awk '
    { key = $1 " " $2; values[key] = values[key] " " $3 }
    END {
        for (key in values) {
            n = split(values[key], v, " ")
            for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (v[j] < v[i]) { t = v[i]; v[i] = v[j]; v[j] = t }
            median[key] = n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
        }
        reference = median["tune-alone playing"]
        for (key in median) printf "  %-28s %6.3f %%  (%.2f)\n", key, median[key], (reference > 0 ? median[key] / reference : 0)
    }' | sort
