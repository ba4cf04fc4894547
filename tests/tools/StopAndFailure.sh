#!/usr/bin/env bash
# Ctrl-C (SIGINT) and SIGTERM end every velmo-host command within seconds
# with 130 or 143, also where the command cannot look for them (a plug-in
# that hangs while it loads, a read from a pipe); and a render stopped or
# failed on its way leaves the files that were there as they were and
# nothing else. A command that does not end is a failure after 10 s.
#
#   StopAndFailure.sh VELMO_HOST PLUGIN HANGING_PLUGIN
set -euo pipefail
host=$1 plugin=$2 hanging=$3

work=$(mktemp -d)
pid="" writer=""
trap 'for p in $pid $writer; do kill -KILL "$p" 2>/dev/null; done; rm -rf "$work"' EXIT
cd "$work"
status=0
fail() {
    echo "FAIL: $*"
    [ ! -s log ] || sed 's/^/    /' log
    status=1
}

# The folder's files, each with its checksum.
contents() {
    find . -mindepth 1 ! -name log ! -name fifo | sort | while read -r f; do echo "$f $(md5sum <"$f")"; done
}

"$host" render "$plugin" --seconds 1 -o previous.wav >/dev/null
"$host" state "$plugin" -p Gain=0.3 --save-state previous.chunk >/dev/null
mkfifo fifo

# Until the command has printed the marker, or has the pipe open (marker
# "fifo"); false when it has not after a minute.
started() {
    local marker=$1
    for _ in $(seq 600); do
        if [ "$marker" = fifo ]; then
            ls -l "/proc/$pid/fd" 2>/dev/null | grep -q "$work/fifo" && return 0
        else
            grep -q -- "$marker" log 2>/dev/null && return 0
        fi
        kill -0 "$pid" 2>/dev/null || return 1
        sleep 0.1
    done
    return 1
}

# case NAME SIGNAL STATUS MARKER COMMAND...: sends SIGNAL once the command
# shows MARKER and expects STATUS, the message and the folder as it was.
case_() {
    local name=$1 signal=$2 expected=$3 marker=$4
    shift 4
    local before
    before=$(contents)
    "$@" >log 2>&1 &
    pid=$!
    if ! started "$marker"; then
        fail "$name: did not start (no \"$marker\")"
    else
        kill "-$signal" "$pid"
        for _ in $(seq 100); do
            kill -0 "$pid" 2>/dev/null || break
            sleep 0.1
        done
        kill -0 "$pid" 2>/dev/null && fail "$name: still running 10 s after SIG$signal"
    fi
    kill -KILL "$pid" 2>/dev/null || true
    local got=0
    wait "$pid" || got=$?
    pid=""
    [ "$got" = "$expected" ] || fail "$name: status $got, expected $expected"
    grep -q '^velmo-host: interrupted' log || fail "$name: no message"
    [ "$(contents)" = "$before" ] || fail "$name: the folder changed: $(diff <(echo "$before") <(contents) | tr '\n' ' ')"
}

case_ "bench" INT 130 "^bench:" "$host" bench "$plugin" --seconds 300 --runs 1000
case_ "info while the plug-in loads" TERM 143 "loading" "$host" info "$hanging"
case_ "state saved while the plug-in loads" INT 130 "loading" "$host" state "$hanging" --save-state new.chunk
# The pipe's writer opens it and writes nothing.
sleep 600 >fifo &
writer=$!
case_ "state read from a pipe" INT 130 fifo "$host" state "$plugin" --load-state fifo
kill "$writer" 2>/dev/null || true
writer=""
case_ "render over files" TERM 143 "^output:" \
    "$host" render "$plugin" --seconds 3000 -o previous.wav --save-state previous.chunk --no-progress

# A render that fails on its way (here at the file size limit) leaves the
# file it was to replace as it was.
[ -f previous.wav ] || "$host" render "$plugin" --seconds 1 -o previous.wav >/dev/null
before=$(contents)
got=0
bash -c 'ulimit -f 1000; trap "" XFSZ; exec "$@"' - "$host" render "$plugin" --seconds 60 -o previous.wav >log 2>&1 ||
    got=$?
[ "$got" = 1 ] || fail "render at the file size limit: status $got, expected 1"
grep -q "^velmo-host: cannot write previous.wav" log || fail "render at the file size limit: no message"
[ "$(contents)" = "$before" ] || fail "render at the file size limit: the folder changed"

[ "$status" = 0 ] && echo PASS
exit "$status"
