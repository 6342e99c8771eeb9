#!/usr/bin/env bash
# Runs a command on an X server of its own (a display number of the server's choosing), so that the
# real keys and the focus a window script needs are shared with no other test: such scripts can run
# beside the rest of the suite. The server goes when the command ends; its exit status is the command's.
# OWN_DISPLAY_SCREEN sets the screen (1920x1200x24 when unset).
#   own_display.sh COMMAND [ARGUMENT...]
set -uo pipefail
exec 3<> <(:)
Xvfb -displayfd 3 -screen 0 "${OWN_DISPLAY_SCREEN:-1920x1200x24}" -nolisten tcp -noreset >/dev/null 2>&1 &
server=$!
trap 'kill "$server" 2>/dev/null; wait "$server" 2>/dev/null' EXIT
if ! read -r -t 120 number <&3; then
    echo "FAIL: no X server of its own started"
    exit 1
fi
exec 3<&-
DISPLAY=":$number" "$@"
