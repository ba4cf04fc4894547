#!/usr/bin/env bash
# The editor as a person sees it: velmo-host opens it inside a real X11 window
# (run this on a virtual display), screenshots are compared with the artwork,
# and mouse events turn a knob, reset one and click the buttons.
#
#   EditorInHostWindow.sh VELMO_HOST PLUGIN RESOURCES ARTIFACTS [RUNNER LINUX_SHOT]
#
# RUNNER starts the host (wine-run.sh for a Windows build, whose Win32 window
# wine shows as an X11 window of the same title); the painted editor must
# then equal LINUX_SHOT, the Linux build's, pixel for pixel but for the meter.
#
# Each step waits for what it expects (a line from the host, a picture on the
# screen), not for a time: up to a minute, as a busy machine is slow, and a
# step whose result never comes fails.
set -euo pipefail
host=$1 plugin=$2 resources=$3 artifacts=$4 runner=${5:-} linux_shot=${6:-}
patience=60

work=$(mktemp -d)
hostpid=""
cleanup() {
    [ -n "$hostpid" ] && kill "$hostpid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$artifacts"

fail() {
    echo "FAIL: $*"
    echo "--- velmo-host output:"
    cat "$work/host.log" || true
    exit 1
}

# A stand-in for the desktop's browser launcher that records what it was given.
mkdir -p "$work/bin"
cat >"$work/bin/xdg-open" <<SCRIPT
#!/bin/sh
printf '%s\n' "\$@" >>"$work/browser.log"
SCRIPT
chmod +x "$work/bin/xdg-open"

PATH="$work/bin:$PATH" ${runner:+"$runner"} "$host" editor "$plugin" -p Gain=0.37 -p Punch=1 --play --seconds 240 \
    >"$work/host.log" 2>&1 &
hostpid=$!

alive() {
    kill -0 "$hostpid" 2>/dev/null || fail "velmo-host ended early"
}

wait_for() { # pattern [seconds]
    local end=$((SECONDS + ${2:-$patience}))
    until grep -q -- "$1" "$work/host.log"; do
        alive
        [ "$SECONDS" -lt "$end" ] || fail "no line matching '$1'"
        sleep 0.1
    done
}

# (A first Windows run makes wine's prefix first, which takes a while.)
wait_for "^editor open: window" 180
if [ -z "$runner" ]; then
    window=$(sed -n 's/^editor open: window \(0x[0-9a-f]*\), .*/\1/p' "$work/host.log")
else
    window=$(timeout "$patience" xdotool search --sync --onlyvisible --name '^Velmo$' | head -n 1) || true
    [ -n "$window" ] || fail "no window named Velmo"
fi

shoot() { # name
    import -window "$window" "$work/$1.png"
    cp "$work/$1.png" "$artifacts/editor-$1.png"
}

# expect_region shot x y w h image [image-x image-y] [overlay overlay-x overlay-y]:
# the region of the screenshot shows the background image region with the
# overlay (a frame of a strip) drawn over it.
expect_region() {
    local shot=$1 x=$2 y=$3 w=$4 h=$5 under=$6 ux=${7:-$2} uy=${8:-$3} over=${9:-} ox=${10:-0} oy=${11:-0}
    local expected="$work/expected.png"
    if [ -n "$over" ]; then
        convert "$resources/$under" -crop "${w}x${h}+${ux}+${uy}" +repage \
            \( "$resources/$over" -crop "${w}x${h}+${ox}+${oy}" +repage \) -composite "$expected"
    else
        convert "$resources/$under" -crop "${w}x${h}+${ux}+${uy}" +repage "$expected"
    fi
    convert "$work/$shot.png" -crop "${w}x${h}+${x}+${y}" +repage "$work/actual.png"
    local differing
    differing=$(compare -metric AE -fuzz 3% "$work/actual.png" "$expected" null: 2>&1 || true)
    [ "${differing%% *}" = "0" ]
}

# until_shown name check [args...]: takes screenshots (name) until
# "check name args..." holds; false if it never does.
until_shown() {
    local name=$1 check=$2
    shift 2
    local end=$((SECONDS + patience))
    until missing="a screenshot of the window" && shoot "$name" && "$check" "$name" "$@"; do
        alive
        [ "$SECONDS" -lt "$end" ] || return 1
        sleep 0.2
    done
}

# shows what region...: expect_region, naming what is missing in $missing.
shows() {
    missing=$1
    shift
    expect_region "$@"
}

# The editor as it opens, painted: $missing names the first thing not shown.
opened() { # shot
    missing="a window of 450 by 480"
    [ "$(identify -format '%w %h' "$work/$1.png")" = "450 480" ] &&
        shows "background top left" "$1" 0 0 70 100 background.png &&
        shows "background right" "$1" 380 300 70 150 background.png &&
        shows "bottom bar" "$1" 70 450 318 30 bottom_bar.png 70 0 &&
        shows "link button" "$1" 0 451 67 29 bottom_bar.png 0 1 link_button.png 0 0 &&
        # Punch 1 shows the last of 66 frames, Gain 0.37 frame 23 of 65, Color 0 frame 0.
        shows "Punch knob at 1" "$1" 126 110 201 201 background.png 126 110 punch_knob.png 0 $((65 * 201)) &&
        shows "Gain knob at 0.37" "$1" 298 329 70 70 background.png 298 329 small_knob.png 0 $((23 * 70)) &&
        shows "Color knob at 0" "$1" 78 329 70 70 background.png 78 329 small_knob.png 0 0 &&
        # Processing and the compressor are on: both switches show their down images.
        shows "power button on" "$1" 388 450 62 30 bottom_bar.png 388 0 power_down.png 0 0 &&
        shows "compressor switch on" "$1" 200 403 51 22 background.png 200 403 switch_down.png 0 0
}
until_shown open opened || fail "$missing"

if [ -n "$linux_shot" ]; then
    [ -f "$linux_shot" ] || fail "no Linux screenshot at $linux_shot (the Linux build's tests make it)"
    meter_off=(-fill black -draw "rectangle 80,19 364,82")
    convert "$linux_shot" "${meter_off[@]}" "$work/linux.png"
    convert "$work/open.png" "${meter_off[@]}" "$work/this.png"
    differing=$(compare -metric AE "$work/this.png" "$work/linux.png" null: 2>&1 || true)
    [ "$differing" = "0" ] || fail "$differing pixels differ from the Linux editor's"
fi

# The meter shows one of its lit frames while the test signal plays.
meter_lit() { # shot
    for meter_frame in $(seq 1 25); do
        expect_region "$1" 80 19 285 64 background.png 80 19 meter.png 0 $((meter_frame * 64)) && return 0
    done
    return 1
}
until_shown meter meter_lit || fail "the meter shows no lit frame"
echo "meter at frame $meter_frame"

# Dragging the Punch knob down turns it down, and a double click on Gain
# returns it to 0.5. The editor takes the mouse's events in order, so once
# the host has heard Gain's 0.5 it has heard every value of the drag: the
# last is Punch's.
xdotool mousemove --window "$window" 226 210 mousedown 1 \
    mousemove --window "$window" 226 230 mousemove --window "$window" 226 250 mouseup 1
xdotool mousemove --window "$window" 333 364 click --repeat 2 --delay 80 1
wait_for "^automate 0 0.5 "
punch=$(sed -n 's/^automate 1 \([0-9.]*\) .*/\1/p' "$work/host.log" | tail -n 1)
[[ "$punch" = 0.* ]] || fail "the drag did not turn Punch down (last value '$punch')"
frame=$(awk -v v="$punch" 'BEGIN { printf "%d", v * 65 }')
until_shown punch expect_region 126 110 201 201 background.png 126 110 punch_knob.png 0 $((frame * 201)) ||
    fail "Punch knob at $punch (frame $frame)"

# The power switch bypasses the chain: its picture goes back to the normal image.
xdotool mousemove --window "$window" 419 465 click 1
until_shown bypassed expect_region 388 450 62 30 bottom_bar.png 388 0 power.png 0 0 || fail "power button off"

# The link button opens the maker's site and changes nothing else (the host's
# lines are counted once it has ended).
before=$(grep -c '^automate' "$work/host.log")
xdotool mousemove --window "$window" 30 465 click 1
end=$((SECONDS + patience))
until [ -s "$work/browser.log" ] || [ "$SECONDS" -ge "$end" ]; do
    alive
    sleep 0.1
done
grep -qx "https://www.tallowick.com/velmo" "$work/browser.log" || fail "the browser was not asked for the web site"

# Closing: the host closes the editor and the plug-in, and ends normally, or
# with SIGTERM's status when that ended it. (Signals do not reach a Windows
# program: its window is closed with Alt+F4.)
expected=0
if [ -z "$runner" ]; then
    kill -TERM "$hostpid"
    expected=143
else
    xdotool key --window "$window" alt+F4 2>/dev/null
fi
status=0
wait "$hostpid" || status=$?
[ "$status" = "$expected" ] || fail "velmo-host ended with status $status, not $expected"
hostpid=""
grep -q "^editor closed" "$work/host.log" || fail "the editor was not closed"
[ "$(grep -c '^automate' "$work/host.log")" = "$before" ] || fail "the link button changed a parameter"
grep -q "Punch    $punch" "$work/host.log" || fail "Punch did not keep the knob's value"
grep -q "Gain     0.5 " "$work/host.log" || fail "Gain is not back at 0.5"
! grep -q "^audioMaster\(Begin\|End\)Edit" "$work/host.log" || fail "the editor sent edit gestures"
echo "PASS (screenshots in $artifacts)"
