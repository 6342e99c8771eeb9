# Sourced by the window benchmarks. With STILL_LOAD=N in the environment, start_load runs N busy
# workers (stress-ng --cpu N, from Debian) beside the measurements; their process id is in $load, for
# the script to stop at its end.
start_load() {
    [[ -n "${STILL_LOAD:-}" ]] || return 0
    command -v stress-ng >/dev/null || fail "STILL_LOAD needs stress-ng (apt-get install stress-ng)"
    stress-ng --cpu "$STILL_LOAD" --quiet &
    load=$!
    echo "beside stress-ng --cpu $STILL_LOAD"
}
