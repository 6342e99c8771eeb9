#!/usr/bin/env bash
# The share of a core of the game's still screens in a real window under a window manager (openbox on
# an X server of its own, 1920x1200 or BENCHMARK_SCREEN; the game in full screen, software OpenGL): the
# main menu visible, minimised and hidden (unmapped), then, from a fresh start, the first level's goals card (where the
# build shows one), its board after two moves and its pause menu, reached as a player does (clicks and keys), and the level resumed
# from the game saved on the way (a later start); without an audio device and with the music on SDL's
# dummy driver, against the reference run in the same round: SDL2_mixer alone playing the same tune
# as the platform layer plays it (src/oslayer/benchmark/tune_alone). The share is every thread's time
# on a CPU (/proc/PID/task/*/schedstat) over SECONDS of wall time, SETTLE seconds after each change
# of state; the lines "-mixing" are SDL's audio thread alone, the lines "-wakeups" the main thread's
# voluntary context switches a second (/proc/PID/task/PID/status). With the music on, more copies of
# the reference play alongside the game, the menu's tune from when the game's main menu shows and the
# tune the first level plays (the configuration's "game": the level spawns pieces) from when the game
# starts the level, each from the beginning of its tune as the game's, so that both decode the same
# passage of the same tune in each state's seconds (some passages cost more than others). Each state's
# window measures the game and the copy playing the game's tune there: the lines "-alongside" are that
# copy's share in the same seconds, the lines "-ratio" the game's share over it, second by second, the
# median of the state's seconds (a moment that hits one side only does not make it). The games and every
# reference run on one CPU (STILL_CPU, by default the last), so that both sides of a ratio see the same
# processor, whatever else the machine does in those seconds: a reference measured at another time, or
# on another CPU of a virtual machine, spreads the ratios by a third from round to round. The references
# play at the music volume the known player hears (its setting times the configuration's
# music_volume_k), so that their mixers scale each buffer as the game's does.
# Each state is checked before it is measured: every screen is waited for on the screen itself, the
# window's state asked of the window manager, the two moves read back from the saved game, and the
# later start must resume that game; a round that does not check out ends the script before its
# figures are printed. Each game given is measured in every round, in turn, the order alternating
# (the first game first in odd rounds, last in even ones), so that builds can be set side by side.
# With STILL_LOAD=N in the environment, N busy workers (stress-ng --cpu N, from Debian) load the
# machine for the whole run. Prints each round's figures and then the medians. Run from the
# repository root.
#
#   scripts/still_benchmark.sh [ROUNDS=3] [SECONDS=20] [GAME...]   (default: the release build's game)
#
# SECONDS 0 measures nothing: every state is reached and checked as above, the moves and the restored
# window waited for as such instead of given a second each, and the reference plays one second for
# its figure's check, beside the games; the short form that the test suite runs, so that the way
# does not break unseen.
# Environment: TUNE_ALONE, the reference program (default: the release build's); SETTLE, the seconds
# given each state before it is measured (default 3); STILL_AUDIO, the audio drivers each game is
# run with (default "none dummy": silent, then with the music); BENCHMARK_SCREEN, the X server's
# screen (default 1920x1200x24; scripts/benchmark_window.sh); STILL_CPU, the CPU that the games and
# the references share while they are measured (default: the last).
set -uo pipefail
rounds="${1:-3}"
seconds="${2:-20}"
shift 2 2>/dev/null || shift $#
games=("$@")
((${#games[@]})) || games=(build/release/game/tallytown)
reference="${TUNE_ALONE:-build/release/src/tune_alone}"
settle="${SETTLE:-3}"
read -r -a audio_drivers <<<"${STILL_AUDIO:-none dummy}"
((${#audio_drivers[@]})) || audio_drivers=(none dummy)
tune=data/music/menu.ogg
level_tune=data/music/$(awk '/<key>game<\/key>/ { getline; gsub(/.*<string>|<\/string>.*/, ""); print; exit }' data/config.plist).ogg
[[ -f $level_tune ]] || level_tune=$tune
# The games and the references share one CPU where they are measured.
pinned=()
((seconds > 0)) && pinned=(taskset -c "${STILL_CPU:-$(($(nproc) - 1))}")
# SDL2_mixer's volume (0 to 128) of the known player's music (music_volume 1.0) in the shipped
# configuration.
volume=$(awk '/<key>music_volume_k<\/key>/ { getline; gsub(/[^0-9.]/, ""); printf "%d", 128 * $0 + 0.5 }' data/config.plist)
[[ $volume -gt 0 ]] || volume=128
source tests/support/game_window.sh
source scripts/benchmark_window.sh
begin_window_test log
pid="" load="" alongside="" alongside_level=""
stop_at_end pid load alongside alongside_level
for program in "${games[@]}" "$reference"; do
    [[ -x "$program" ]] || fail "no $program (make build-release)"
done

start_server_with_openbox "$benchmark_screen"
export LIBGL_ALWAYS_SOFTWARE=1
start_load

# Nanoseconds on a CPU of every thread of process $1 (the game by default), of SDL's audio thread (the
# mixing) alone, and the main thread's voluntary context switches (its wakeups).
cpu_ns() {
    local total=0 mixing=0 ns name wakeups process=${1:-$pid}
    for task in /proc/"$process"/task/*; do
        read -r ns _ <"$task/schedstat" 2>/dev/null || continue
        total=$((total + ns))
        read -r name <"$task/comm" 2>/dev/null
        [[ $name == SDLAudio* ]] && mixing=$((mixing + ns))
    done
    wakeups=$(awk '/^voluntary_ctxt_switches/ { print $2 }' /proc/"$process"/task/"$process"/status 2>/dev/null)
    echo "$total $mixing ${wakeups:-0}"
}
# Prints "LABEL STATE SHARE" (percent of a core) after the settling, and "LABEL-mixing STATE SHARE"
# for the audio thread where there is one, and with the references playing alongside the game, the share
# in the same seconds of the one playing the state's tune (the menu's, or the level's with "level" as
# $3) ("LABEL-alongside") and the game's over it ("LABEL-ratio"): the median of the ratios of each
# second, so that a moment in which something else on the machine hits one side only (another
# process's burst on the shared CPU, the host's) does not make the state's figure. Nothing when
# SECONDS is 0.
measure() {
    ((seconds > 0)) || return 0
    nap "$settle"
    local cpu0 mixing0 wake0 wall0 cpu1 mixing1 wake1 wall1 alongside0=0 alongside1=0 beside=$alongside
    local second cpu_was alongside_was now_cpu now_alongside ratios=""
    [[ ${3:-} == level ]] && beside=$alongside_level
    [[ -n $beside ]] && read -r alongside0 _ <<<"$(cpu_ns "$beside")"
    read -r cpu0 mixing0 wake0 <<<"$(cpu_ns)"
    wall0=$(date +%s%N)
    cpu_was=$cpu0 alongside_was=$alongside0
    for ((second = 0; second < seconds; second++)); do
        nap 1
        [[ -n $beside ]] || continue
        read -r now_alongside _ <<<"$(cpu_ns "$beside")"
        read -r now_cpu _ <<<"$(cpu_ns)"
        ((now_alongside > alongside_was)) &&
            ratios+=" $(awk -v c=$((now_cpu - cpu_was)) -v r=$((now_alongside - alongside_was)) 'BEGIN { printf "%.4f", c / r }')"
        cpu_was=$now_cpu alongside_was=$now_alongside
    done
    read -r cpu1 mixing1 wake1 <<<"$(cpu_ns)"
    [[ -n $beside ]] && read -r alongside1 _ <<<"$(cpu_ns "$beside")"
    wall1=$(date +%s%N)
    awk -v c=$((cpu1 - cpu0)) -v t=$((wall1 - wall0)) -v l="$1 $2" 'BEGIN { printf "%s %.3f\n", l, 100 * c / t }'
    awk -v w=$((wake1 - wake0)) -v t=$((wall1 - wall0)) -v l="$1-wakeups $2" \
        'BEGIN { printf "%s %.3f\n", l, 1e9 * w / t }'
    if ((mixing1 > 0)); then
        awk -v c=$((mixing1 - mixing0)) -v t=$((wall1 - wall0)) -v l="$1-mixing $2" \
            'BEGIN { printf "%s %.3f\n", l, 100 * c / t }'
    fi
    if ((alongside1 > alongside0)) && [[ -n $ratios ]]; then
        awk -v r=$((alongside1 - alongside0)) -v t=$((wall1 - wall0)) -v l="$1" -v s="$2" -v ratios="$ratios" '
            BEGIN {
                n = split(ratios, v, " ")
                for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (v[j] < v[i]) { x = v[i]; v[i] = v[j]; v[j] = x }
                printf "%s-alongside %s %.3f\n%s-ratio %s %.3f\n", l, s, 100 * r / t, l, s, n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
            }'
    fi
}
# The reference playing alongside the game with the music on: "menu" or "level" as $1 and the game's
# audio driver as $2. It starts its tune from the beginning when the game has just started the same
# tune, and the copy playing it before stops: a tune costs more to decode in some passages than in
# others, and so both play the same passage in each state's seconds.
play_alongside() {
    ((seconds > 0)) && [[ $2 != none ]] || return 0
    local name=alongside file=$tune
    [[ $1 == level ]] && name=alongside_level file=$level_tune
    if [[ -n ${!name} ]]; then
        kill "${!name}" 2>/dev/null
        wait "${!name}" 2>/dev/null
    fi
    # Without SDL's signal handlers: they would turn the end's SIGTERM into an event it never reads.
    SDL_NO_SIGNAL_HANDLERS=1 SDL_AUDIODRIVER=dummy "${pinned[@]}" "$reference" "$file" 22050 512 86400 "$volume" >/dev/null 2>&1 &
    printf -v "$name" %s $!
}
stop_alongside() {
    local running=()
    [[ -n $alongside ]] && running+=("$alongside")
    [[ -n $alongside_level ]] && running+=("$alongside_level")
    ((${#running[@]})) || return 0
    kill "${running[@]}" 2>/dev/null
    wait "${running[@]}" 2>/dev/null
    alongside="" alongside_level=""
}
iconic() { ask_probe atoms "$window" WM_STATE && [[ $answer == Iconic ]]; }
restored() { ! iconic; }
# Waits (two minutes at most) until the condition holds: the window manager takes a moment to
# answer a change of the window.
wait_until() {
    local end=$((SECONDS + 120))
    until "$@"; do
        ((SECONDS < end)) || return 1
        nap 0.1
    done
}
unmapped() { ask_probe map-state "$window" && [[ $answer == IsUnMapped ]]; }
# One game started on the known player's main menu, measured visible, minimised and hidden.
# $1 the game, $2 the audio driver ("none" opens no device), $3 the label.
still_game() {
    rm -rf "$work/home"
    write_known_player
    SDL_AUDIODRIVER="$2" "${pinned[@]}" "$1" >"$work/log" 2>&1 &
    pid=$!
    window=$(find_game_window)
    [[ -n "$window" ]] || fail "$3: no window"
    wait_for_screen orange 480 552 200 80 "$3: the main menu"
    play_alongside menu "$2"
    measure "$3" visible
    xdotool windowminimize --sync "$window"
    wait_until iconic || fail "$3: the window did not minimise"
    measure "$3" minimised
    iconic || fail "$3: the window did not stay minimised"
    xdotool windowmap --sync "$window"
    wait_until restored || fail "$3: the window did not come back"
    if ((seconds > 0)); then
        nap 1
    else
        wait_for_screen orange 480 552 200 80 "$3: the main menu restored"
    fi
    xdotool windowunmap --sync "$window"
    wait_until unmapped || fail "$3: the window was not hidden"
    measure "$3" hidden
    unmapped || fail "$3: the window did not stay hidden"
    xdotool windowmap --sync "$window"
    local card=no
    to_level_one && card=yes
    play_alongside level "$2"
    if [[ $card == yes ]]; then
        measure "$3" goals-card level
        goals_to_board
    else
        echo "$3: this build shows no goals card before level 1" >&2
    fi
    # Two moves (the game is stored at the end if not before), then still. A measuring run gives the
    # first a second to settle, as a build that stores its game only at the end needs; a check waits
    # for the game this build stores once each move has settled.
    xdotool key --window "$window" Left
    if ((seconds > 0)); then
        nap 1
    else
        wait_until saved_moves_are 1 || fail "$3: the first move was not made"
    fi
    xdotool key --window "$window" Up
    ((seconds > 0)) || wait_until saved_moves_are 2 || fail "$3: the second move was not made"
    measure "$3" level level
    xdotool key --window "$window" Escape
    # The pause menu's Full screen box, at design (1148, 508), looked at in its top left quarter: its
    # tick runs through the middle, onto which a half-size screen's pixel there falls.
    wait_for_screen teal 1134 492 60 60 "$3: the pause menu"
    measure "$3" pause-menu level
    kill "$pid"
    wait "$pid" 2>/dev/null
    pid=""
    local made
    made=$(saved_moves)
    [[ $made == 2 ]] || fail "$3: the saved game counts '${made}' moves, not the 2 made"
    # A later start resumes the level saved after its last move.
    : >"$work/log"
    SDL_AUDIODRIVER="$2" "${pinned[@]}" "$1" >"$work/log" 2>&1 &
    pid=$!
    window=$(find_game_window)
    [[ -n "$window" ]] || fail "$3: no window"
    wait_for_line "^Board::loadFromValue" "$work/log" || fail "$3: the saved level did not resume"
    wait_for_screen teal 1530 974 300 80 "$3: the resumed level's board"
    play_alongside level "$2"
    measure "$3" level-resumed level
    kill "$pid"
    wait "$pid" 2>/dev/null
    pid=""
    made=$(saved_moves)
    [[ $made == 2 ]] || fail "$3: the resumed game counts '${made}' moves, not 2"
    stop_alongside
}

results="$work/results"
# The reference's figure of a round: played after the games when they are measured, beside them
# when nothing is (SECONDS 0), where it only has to play its second and give a figure.
reference_share() {
    SDL_AUDIODRIVER=dummy "${pinned[@]}" "$reference" "$tune" 22050 512 $((seconds > 0 ? seconds : 1)) "$volume" | awk '/^core_share/ { printf "%.3f", 100 * $2 }'
}
reference_beside=""
stop_at_end reference_beside
for round in $(seq "$rounds"); do
    echo "round $round:"
    if ((seconds == 0)); then
        reference_share >"$work/reference" &
        reference_beside=$!
    fi
    round_order "$round" "${#games[@]}"
    for index in "${order[@]}"; do
        label="game$((index + 1))"
        # Not in a pipeline: the game's process id stays this shell's, for the end's stop.
        for driver in "${audio_drivers[@]}"; do
            [[ $driver == none ]] && kind=silent || kind=music
            still_game "${games[$index]}" "$driver" "$label-$kind"
        done >"$work/now"
        tee -a "$results" <"$work/now"
    done
    if ((seconds == 0)); then
        wait "$reference_beside"
        reference_beside=""
        share=$(<"$work/reference")
    else
        share=$(reference_share)
    fi
    [[ -n "$share" ]] || fail "$reference gave no share of a core"
    echo "tune-alone playing $share" | tee -a "$results"
done
echo
for index in "${!games[@]}"; do
    echo "game$((index + 1)): ${games[$index]}"
done
echo "medians of $rounds rounds, % of a core over $seconds s (ratio to SDL2_mixer alone playing $tune;"
echo "the lines -ratio: the medians of the game's share over the reference's alongside it in the same seconds, second by second):"
sort "$results" | awk '
    { key = $1 " " $2; values[key] = values[key] " " $3 }
    END {
        for (key in values) {
            n = split(values[key], v, " ")
            for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (v[j] < v[i]) { t = v[i]; v[i] = v[j]; v[j] = t }
            median[key] = n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
        }
        reference = median["tune-alone playing"]
        for (key in median) {
            if (key ~ /-ratio /) printf "  %-28s %6.2fx\n", key, median[key]
            else printf "  %-28s %6.3f %%  (%.2f)\n", key, median[key], (reference > 0 ? median[key] / reference : 0)
        }
    }' | sort
