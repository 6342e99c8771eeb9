# Sourced by the scripts that drive the game's real window through the display (xdotool).

# The opening every such script shares: a work folder of its own, $work, removed at the script's end,
# with the players' data folder (XDG_DATA_HOME) inside it; the processes handed to stop_at_end stopped
# at the end; and fail, which prints the logs named here (files in $work) and ends the script.
# KEEP=<file> keeps the screen as it was when a script failed.
#   begin_window_test [LOG...]
begin_window_test() {
    work=$(mktemp -d)
    export XDG_DATA_HOME="$work/home"
    window_test_logs=("$@")
    stopped_at_end=()
    trap end_window_test EXIT
    # Mesa writes its shader cache on a thread of its own, which it ends in its own at-exit handler,
    # right before the leak check stops every thread to read its stack: one caught while it ends
    # crashes the check, and the game's exit status says the game failed. Without the cache there
    # is no such thread (and no cost: these games compile the same few shaders either way).
    export MESA_SHADER_CACHE_DISABLE=true
    # Opened read and write, the pipe never ends and never has a byte: a read on it with a timeout
    # is a sleep that makes no process (on some machines a process costs more than a look).
    exec {nap_pipe}<> <(:)
}
# Sleeps for $1 seconds without starting a process; true, as sleep is (a loop may end on it).
nap() {
    read -r -t "$1" -u "$nap_pipe" _
    return 0
}
# The processes whose ids the variables named hold at the script's end are stopped then, the last one
# named first; a variable emptied once its process has been waited for stops nothing.
stop_at_end() { stopped_at_end=("$@" "${stopped_at_end[@]}"); }
end_window_test() {
    local name
    for name in "${stopped_at_end[@]}"; do
        [[ -n "${!name:-}" ]] && kill "${!name}" 2>/dev/null
    done
    rm -rf "$work"
}
# On the standard error, which stays the terminal's while a script sends a step's figures to a file.
fail() {
    {
        echo "FAIL: $*"
        [[ -n "${KEEP:-}" ]] && import -window root "$KEEP"
        local log
        for log in "${window_test_logs[@]}"; do
            [[ -f "$work/$log" ]] && { echo "--- $log"; cat "$work/$log"; }
        done
    } >&2
    exit 1
}

# Every wait here polls for a condition, for two generous minutes at most: a slow machine only makes
# it take longer.

# Prints the id of the game's window once it is there; nothing when it never came. Each look is a
# search of its own: a window that goes while xdotool walks the tree (a window manager's own, say)
# ends that search with an X error, and the next one looks again.
find_game_window() {
    local found end=$((SECONDS + 120))
    while ((SECONDS < end)); do
        found=$(xdotool search --name '^Tally Town Vadudevir$' 2>/dev/null | head -1)
        if [[ -n "$found" ]]; then
            echo "$found"
            return
        fi
        nap 0.1
    done
}

# Waits until the file holds a line that matches the pattern (grep -E); false when it never did.
wait_for_line() {
    local pattern="$1" file="$2" end=$((SECONDS + 120))
    until grep -q -E -- "$pattern" "$file" 2>/dev/null; do
        ((SECONDS < end)) || return 1
        nap 0.05
    done
}

# Closes the window with Alt+F4 and waits for the game (process $1) to end. Returns 124 when it is
# still running (and then stops it), otherwise the game's exit status.
close_with_alt_f4() {
    xdotool windowfocus --sync "$2" keydown alt key F4 keyup alt
    wait_for_end "$1"
}

# Waits, with a generous deadline, until process $1 (a child of the script) ends; returns its exit
# status, or ends it and returns 124 when it never ended by itself.
wait_for_end() {
    local pid="$1" end=$((SECONDS + 120))
    while kill -0 "$pid" 2>/dev/null; do
        if ((SECONDS >= end)); then
            kill "$pid"
            return 124
        fi
        nap 0.05
    done
    wait "$pid"
}

# The size of window $window as WIDTHxHEIGHT.
window_geometry() { xdotool getwindowgeometry "$window" | awk '/Geometry/ { print $2 }'; }

# Waits, with a generous deadline, until window $window has the size $1; calls fail (the script's
# own) otherwise.
wait_for_geometry() {
    local end=$((SECONDS + 120))
    while ((SECONDS < end)); do
        [[ "$(window_geometry)" == "$1" ]] && return 0
        nap 0.05
    done
    fail "window is $(window_geometry), expected $1"
}

# The sizes of the pictures in window $window's icon (_NET_WM_ICON: each picture's width and height,
# then its pixels), "WxH" each, in the order given.
icon_sizes() {
    xprop -len 100000000 -id "$window" -notype 32c _NET_WM_ICON | sed 's/^[^=]*= *//' | tr -d ' \n' | tr ',' '\n' |
        awk 'NR == next_at { w = $1 } NR == next_at + 1 { printf "%s%sx%s", sep, w, $1; sep = " "; next_at = NR + 1 + w * $1 }
             BEGIN { next_at = 1 } END { print "" }'
}
# Waits until window $window's icon comes in the sizes given ("16x16 32x32 ..."): the window is
# mapped with the one picture SDL gives it, and the others follow.
wait_for_icon_sizes() {
    local sizes end=$((SECONDS + 60))
    until sizes=$(icon_sizes) && [[ $sizes == "$1" ]]; do
        ((SECONDS < end)) || fail "the window's icon comes in: $sizes"
        nap 0.1
    done
}

# Writes the profile of a player known from an earlier game, Ann, into $XDG_DATA_HOME: the menu
# opens without asking for a name. It is the file as the game itself writes it for her, byte for byte,
# lives full: a game started on it has nothing to write while it stands still, so a script can tell
# what else changed the profile.
write_known_player() {
    mkdir -p "$XDG_DATA_HOME/TallyTown"
    cat >"$XDG_DATA_HOME/TallyTown/users.xml" <<'PLIST'
<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
  <key>selected_user_name</key>
  <string>Ann</string>
  <key>users</key>
  <array>
    <dict>
      <key>achievementCompletions</key>
      <dict>
      </dict>
      <key>achievementCounts</key>
      <dict>
      </dict>
      <key>fullscreen</key>
      <true/>
      <key>initialResourcesGiven</key>
      <true/>
      <key>levelResults</key>
      <dict>
      </dict>
      <key>music_volume</key>
      <real>1.000000</real>
      <key>mute_music</key>
      <false/>
      <key>mute_sound</key>
      <false/>
      <key>name</key>
      <string>Ann</string>
      <key>resourceAmounts</key>
      <dict>
        <key>lives</key>
        <integer>5</integer>
      </dict>
      <key>sound_volume</key>
      <real>1.000000</real>
    </dict>
  </array>
</dict>
</plist>
PLIST
    # The game ends the file without a newline.
    truncate -s -1 "$XDG_DATA_HOME/TallyTown/users.xml"
}

# Starts an X server of 1920x1200 on a display number of its own choosing (so that no other display
# is touched) with openbox on it, and waits for openbox; sets DISPLAY, $server and $manager, and
# writes openbox's log to $work/openbox.log. Both are stopped at the script's end.
start_server_with_openbox() {
    local number
    exec 3<> <(:)
    Xvfb -displayfd 3 -screen 0 1920x1200x24 -noreset >/dev/null 2>&1 &
    server=$!
    read -r -t 20 number <&3 || fail "no X server"
    export DISPLAY=":$number"
    stop_at_end server
    openbox >"$work/openbox.log" 2>&1 &
    manager=$!
    stop_at_end manager
    for _ in $(seq 100); do
        xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
        nap 0.1
    done
    xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id" || fail "openbox did not start"
}

# Starts the screen probe (screen_probe.py) on $DISPLAY: each look at the screen is then a question to
# one process that lives as long as the script, not a capture program started for it. It ends with
# the script.
start_screen_probe() {
    mkfifo "$work/probe.in" "$work/probe.out"
    python3 "$(dirname "${BASH_SOURCE[0]}")/screen_probe.py" <"$work/probe.in" >"$work/probe.out" 2>"$work/probe.log" &
    screen_probe=$!
    stop_at_end screen_probe
    exec {probe_question}>"$work/probe.in" {probe_answer}<"$work/probe.out"
}
# Asks the probe a question (see screen_probe.py) and leaves its answer in $answer; false when the
# probe gave none, or an error.
ask_probe() {
    answer=""
    printf '%s\n' "$*" >&"$probe_question" && read -r -t 60 -u "$probe_answer" answer && [[ -n $answer && $answer != error* ]]
}
