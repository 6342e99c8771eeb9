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
# it take longer. A look during a wait is a question to the screen probe (start_screen_probe), not a
# process: a wait that started xdotool or grep at each look cost more CPU than the game it waited for.

# Waits until the screen probe answers the question (the arguments after the first) with $1; false
# when it never did. The last answer is left in $answer.
wait_for_answer() {
    local expected="$1" end=$((SECONDS + 120))
    shift
    until ask_probe "$@" && [[ $answer == "$expected" ]]; do
        ((SECONDS < end)) || return 1
        nap 0.05
    done
}

# Leaves the number of windows of the game's title on the probe's display (or on display $1) in
# $titled, the first of them in $titled_window: the game's, and a box of the game's.
titled_windows() {
    local on=() found=()
    [[ -n ${1:-} ]] && on=("@$1")
    ask_probe "${on[@]}" windows Tally Town Vadudevir && read -r -a found <<<"$answer"
    titled=${found[0]:-0} titled_window=${found[1]:-}
}

# Prints the id of the game's window once it is there; nothing when it never came.
find_game_window() {
    local end=$((SECONDS + 120))
    while ((SECONDS < end)); do
        titled_windows
        if ((titled > 0)); then
            echo "$titled_window"
            return
        fi
        nap 0.05
    done
}

# Waits until the file holds a line that matches the pattern (a regular expression, as grep -E takes
# it); false when it never did.
wait_for_line() { wait_for_answer yes has-line "$2" "$1"; }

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

# Waits, with a generous deadline, until window $window has the size $1 (WIDTHxHEIGHT); calls fail
# (the script's own) otherwise.
wait_for_geometry() {
    wait_for_answer "$1" size "$window" || fail "window is $answer, expected $1"
}

# Waits until window $window's icon comes in the sizes given ("16x16 32x32 ...", from its _NET_WM_ICON):
# the window is mapped with the one picture SDL gives it, and the others follow.
wait_for_icon_sizes() {
    wait_for_answer "$1" icon-sizes "$window" || fail "the window's icon comes in: $answer"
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

# Starts an X server of $1 (default 1920x1200x24) on a display number of its own choosing (so that no
# other display is touched), the screen probe on it and openbox (start_openbox); sets DISPLAY and
# $server, which is stopped at the script's end.
start_server_with_openbox() {
    local number
    exec 3<> <(:)
    Xvfb -displayfd 3 -screen 0 "${1:-1920x1200x24}" -noreset >/dev/null 2>&1 &
    server=$!
    read -r -t 120 number <&3 || fail "no X server"
    exec 3<&-
    export DISPLAY=":$number"
    stop_at_end server
    start_screen_probe
    start_openbox
}
# Starts openbox on the screen probe's display ($DISPLAY) and waits for it; sets $manager, stopped at
# the script's end, and writes openbox's log to $work/openbox.log.
start_openbox() {
    openbox >"$work/openbox.log" 2>&1 &
    manager=$!
    stop_at_end manager
    wait_for_answer yes window-manager || fail "openbox did not start"
}

# The interpreter of the probe and of a script's other Python: Debian's, which the project installs,
# where it is, not a version manager's shim first on the PATH (a shell script that starts several
# more, over a second of CPU for every start here).
python=python3
[[ -x /usr/bin/python3 ]] && python=/usr/bin/python3

# Starts the screen probe (screen_probe.py) on $DISPLAY: each look at the screen or its windows is then
# a question to one process that lives as long as the script, not a program started for it. It ends
# with the script; started again (on another display), the earlier one ends first.
start_screen_probe() {
    if [[ -n ${screen_probe:-} ]]; then
        exec {probe_question}>&- {probe_answer}<&-
        kill "$screen_probe" 2>/dev/null
        wait "$screen_probe" 2>/dev/null
    fi
    rm -f "$work/probe.in" "$work/probe.out"
    mkfifo "$work/probe.in" "$work/probe.out"
    "$python" "$(dirname "${BASH_SOURCE[0]}")/screen_probe.py" <"$work/probe.in" >"$work/probe.out" 2>"$work/probe.log" &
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
