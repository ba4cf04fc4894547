#!/usr/bin/env bash
# velmo-host editor on a display without a window manager (run it on a
# virtual display): the plug-in's questions for window-manager properties
# give X errors that mean nothing, and the host does not print them.
#
#   EditorMessages.sh VELMO_HOST PLUGIN
#
# The host is closed once the editor has painted itself (its window shows
# more than the host's black background), waiting up to a minute for that
# rather than a fixed time: a busy machine is slow.
set -euo pipefail
host=$1 plugin=$2

work=$(mktemp -d)
hostpid=""
cleanup() {
    [ -n "$hostpid" ] && kill "$hostpid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    cat "$work/host.log"
    echo "FAIL: $*"
    exit 1
}

"$host" editor "$plugin" --play --seconds 240 >"$work/host.log" 2>&1 &
hostpid=$!

# until_true what command...: waits for the command to succeed.
until_true() {
    local what=$1
    shift
    local end=$((SECONDS + 60))
    until "$@"; do
        kill -0 "$hostpid" 2>/dev/null || fail "velmo-host ended early"
        [ "$SECONDS" -lt "$end" ] || fail "$what"
        sleep 0.1
    done
}
until_true "no editor" grep -q '^editor open: window 0x' "$work/host.log"
window=$(sed -n 's/^editor open: window \(0x[0-9a-f]*\), .*/\1/p' "$work/host.log")
painted() {
    import -window "$window" "$work/shot.png" 2>/dev/null && [ "$(identify -format %k "$work/shot.png")" -gt 1 ]
}
until_true "the editor did not paint itself" painted

kill -TERM "$hostpid"
status=0
wait "$hostpid" || status=$?
[ "$status" = 143 ] || fail "velmo-host editor ended with status $status, not 143"
hostpid=""
grep -q '^editor closed' "$work/host.log" || fail "the editor was not closed"
if grep -q 'X error' "$work/host.log"; then
    fail "X errors printed"
fi
echo PASS
