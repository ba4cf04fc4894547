#!/usr/bin/env bash
# VirtualDisplay.sh: runs started together each get a display of their own,
# which answers while the command runs and is gone once it has ended; the
# command's exit status is the script's.
#
#   VirtualDisplayCheck.sh VIRTUAL_DISPLAY
set -euo pipefail
virtual_display=$1
runs=8

work=$(mktemp -d)
pids=()
trap 'kill "${pids[@]}" 2>/dev/null || true; rm -rf "$work"' EXIT
fail() {
    echo "FAIL: $*"
    exit 1
}

# Each run notes its display once a server answers there, and holds it until
# every run has noted one (for up to a minute), so that all of them overlap.
hold='xdpyinfo >/dev/null || exit 1
echo "$DISPLAY" >"$1/display.$2"
end=$((SECONDS + 60))
until [ "$(ls "$1" | grep -c "^display\.")" = "$3" ]; do
    [ "$SECONDS" -lt "$end" ] && [ -d "$1" ] || exit 1
    sleep 0.05
done
exit 7'
for i in $(seq "$runs"); do
    "$virtual_display" bash -c "$hold" - "$work" "$i" "$runs" &
    pids+=($!)
done
for pid in "${pids[@]}"; do
    status=0
    wait "$pid" || status=$?
    [ "$status" = 7 ] || fail "a run ended with status $status, not the command's 7"
done

displays=$(cat "$work"/display.* | sort -u)
[ "$(wc -l <<<"$displays")" = "$runs" ] || fail "$runs runs had the displays $(cat "$work"/display.* | tr '\n' ' ')"
for display in $displays; do
    ! xdpyinfo -display "$display" >/dev/null 2>&1 || fail "$display still answers after its command ended"
done
echo "PASS ($(paste -sd" " <<<"$displays"))"
