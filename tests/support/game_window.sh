# Sourced by the scripts that drive the game's real window through the display (xdotool).

# Prints the id of the game's window once it is there (up to 30 s); nothing when it never came.
find_game_window() {
    timeout 30 xdotool search --sync --name '^Tally Town Vadudevir$' | head -1
}

# Closes the window with Alt+F4 and waits up to 20 s for the game (process $1) to end. Returns 124
# when it is still running (and then stops it), otherwise the game's exit status.
close_with_alt_f4() {
    local pid="$1" window="$2"
    xdotool windowfocus --sync "$window" keydown alt key F4 keyup alt
    for _ in $(seq 400); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.05
    done
    if kill -0 "$pid" 2>/dev/null; then
        kill "$pid"
        return 124
    fi
    wait "$pid"
}

# The size of window $window as WIDTHxHEIGHT.
window_geometry() { xdotool getwindowgeometry "$window" | awk '/Geometry/ { print $2 }'; }

# Waits up to 10 s until window $window has the size $1; calls fail (the script's own) otherwise.
wait_for_geometry() {
    for _ in $(seq 200); do
        [[ "$(window_geometry)" == "$1" ]] && return 0
        sleep 0.05
    done
    fail "window is $(window_geometry), expected $1"
}
