#!/usr/bin/env bash
# Free play as long as a patient player plays it (game/screens/benchmark/endless/endless_benchmark.cpp),
# and the main thread's CPU per settled move over the first FIRST_MOVES moves of a fresh 6 x 6 board
# against a reference revision's, in the same run. The reference (REFERENCE, default 4d43cb2, which
# stored no game while it ran) is built in a git worktree of its own under build/reference/ with the
# release preset, only its game library and this benchmark (the benchmark's source copied in when the
# revision lacks it). The two builds' first moves are measured in ROUNDS rounds, each in a fresh
# process from its own tree's root (its own data), the order alternating: this build first in odd
# rounds, the reference first in even ones (A B, B A, ...); a run that did not check out (a key that
# made no move, a screen that never came) ends the script before any figure. Then the medians and
# their ratio, and this build's whole benchmark: windows of WINDOW moves up to MOVES on 6 x 6 and on
# 4 x 4 (as far as its game goes), and LAUNCHES launches of seven players with saved games against
# seven fresh ones. Run from the repository root.
#
#   scripts/endless_benchmark.sh [MOVES=5000] [WINDOW=200] [LAUNCHES=5] [ROUNDS=6] [FIRST_MOVES=100]
#
# Environment: PROGRAM, this build's benchmark (default: the release build's); REFERENCE, the
# revision to compare with ("none": no comparison); REFERENCE_PROGRAM, a benchmark already built to
# compare with instead (run from this repository's root); JOBS, the build's parallel jobs (default 3);
# CHECK=1, the benchmarks' short form (--check), which the test suite runs: the screens come in frames
# of the game's time instead of paced in real time, and the launch times say nothing.
# The reference's worktree stays for the next run: git worktree remove build/reference/<commit> ends it.
set -uo pipefail
moves="${1:-5000}"
window="${2:-200}"
launches="${3:-5}"
rounds="${4:-6}"
first_moves="${5:-100}"
program="${PROGRAM:-build/release/game/screens/benchmark/endless/endless_benchmark}"
reference="${REFERENCE:-4d43cb2}"
reference_program="${REFERENCE_PROGRAM:-}"
jobs="${JOBS:-3}"
check=()
[[ ${CHECK:-} == 1 ]] && check=(--check)
root=$(pwd)
source=game/screens/benchmark/endless
fail() {
    echo "endless_benchmark: $*" >&2
    exit 1
}
[[ -f data/preload.plist ]] || fail "run from the repository root"
[[ -x "$program" ]] || fail "no $program (make build-release)"
program=$(realpath "$program")

# The reference's benchmark, built once and kept: the worktree and its build stay under build/.
reference_root=$root
if [[ -z "$reference_program" && "$reference" != none ]]; then
    commit=$(git rev-parse --verify --quiet "$reference^{commit}") || fail "no revision $reference"
    tree="$root/build/reference/${commit:0:12}"
    if [[ ! -d "$tree" ]]; then
        # --force: the worktree may still be registered though its folder went with build/ (make clean).
        git worktree add --force --detach "$tree" "$commit" >/dev/null || fail "no worktree for $reference"
    fi
    # A revision without the benchmark gets this tree's, afresh at every run.
    if ! git cat-file -e "$commit:$source/endless_benchmark.cpp" 2>/dev/null; then
        mkdir -p "$tree/$source"
        cp "$source"/* "$tree/$source/"
    fi
    grep -q "add_subdirectory(screens/benchmark/endless)" "$tree/game/CMakeLists.txt" ||
        echo "add_subdirectory(screens/benchmark/endless)" >>"$tree/game/CMakeLists.txt"
    echo "building $reference (${commit:0:12}) in $tree/build/release"
    (cd "$tree" && cmake --preset release >/dev/null && cmake --build build/release -j "$jobs" --target endless_benchmark >/dev/null) ||
        fail "the reference's benchmark did not build (cmake --build $tree/build/release --target endless_benchmark)"
    reference_program="$tree/build/release/game/screens/benchmark/endless/endless_benchmark"
    reference_root=$tree
fi

# Prints the first moves' milliseconds per settled move of one build, run from its tree's root.
first_moves_ms() {
    local output figure
    local flags=()
    # An older revision's benchmark may not know the short form.
    [[ $1 == "$program" ]] && flags=("${check[@]}")
    output=$(cd "$2" && "$1" "${flags[@]}" --first "$first_moves") || {
        echo "$output" >&2
        fail "$1 --first $first_moves did not check out"
    }
    figure=$(awk '$1 == "first_moves_ms_per_move" { print $2 }' <<<"$output")
    [[ -n "$figure" ]] || fail "$1 --first $first_moves gave no figure"
    echo "$figure"
}
median() { sort -g | awk '{ v[NR] = $1 } END { print NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

if [[ -n "$reference_program" ]]; then
    [[ -x "$reference_program" ]] || fail "no $reference_program"
    reference_program=$(realpath "$reference_program")
    echo "main-thread CPU per settled move over the first $first_moves moves of free play 6x6, $rounds rounds:"
    this=() reference_figures=()
    for round in $(seq "$rounds"); do
        if ((round % 2)); then order=(this reference); else order=(reference this); fi
        line="  round $round:"
        for build in "${order[@]}"; do
            if [[ $build == this ]]; then
                figure=$(first_moves_ms "$program" "$root") || exit 1
                this+=("$figure")
            else
                figure=$(first_moves_ms "$reference_program" "$reference_root") || exit 1
                reference_figures+=("$figure")
            fi
            line+=" $build $figure ms"
        done
        echo "$line"
    done
    this_median=$(printf '%s\n' "${this[@]}" | median)
    reference_median=$(printf "%s\n" "${reference_figures[@]}" | median)
    echo "  medians: this build $this_median ms, the reference ($reference_program) $reference_median ms"
    awk -v a="$this_median" -v b="$reference_median" -v n="$first_moves" 'BEGIN {
        ratio = b > 0 ? a / b : 0
        printf "  moves 1-%d, this build against the reference: %.2fx (goal: at most 1.5x)%s\n", n, ratio,
            ratio <= 1.5 ? "" : " - GOAL MISSED" }'
    echo
fi
"$program" "${check[@]}" "$moves" "$window" "$launches" || fail "the benchmark did not check out"
