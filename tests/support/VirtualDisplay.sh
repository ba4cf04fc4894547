#!/usr/bin/env bash
# Runs a command on a virtual X display of its own (Xvfb), which ends with it.
#
#   VirtualDisplay.sh COMMAND [ARGS...]
#
# The server itself takes the display number: one that another server holds
# makes it end at once, and the next is tried, so runs started together never
# share a display (numbers from :1000 up, clear of the machine's own displays
# and of xvfb-run's). It reports the number (-displayfd) once it accepts
# connections. The command's exit status is this script's.
set -euo pipefail

work=$(mktemp -d)
server=""
stop_server() {
    if [ -n "$server" ]; then
        kill "$server" 2>/dev/null || true
        wait "$server" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap stop_server EXIT
trap 'exit 143' TERM
trap 'exit 130' INT

mkfifo "$work/ready"
display=""
for number in $(seq 1000 1099); do
    Xvfb ":$number" -displayfd 3 -nolisten tcp -screen 0 1280x1024x24 3>"$work/ready" >"$work/server.log" 2>&1 &
    server=$!
    read -r -t 60 display <"$work/ready" || true
    [ -n "$display" ] && break
    kill "$server" 2>/dev/null || true
    wait "$server" 2>/dev/null || true
    server=""
done
if [ -z "$display" ]; then
    echo "VirtualDisplay.sh: no virtual display could be started; Xvfb said:" >&2
    cat "$work/server.log" >&2
    exit 1
fi

status=0
DISPLAY=":$display" "$@" || status=$?
exit $status
