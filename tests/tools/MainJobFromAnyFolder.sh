#!/usr/bin/env bash
# The main job called from another folder: the files it is given are named
# from that folder, its default output goes to out/ there, and nothing but
# the build goes to the repository. The repository is a copy of run.sh with
# the build stood in for (links to the built host and plug-in; install-deps.sh
# and cmake do nothing).
#
#   MainJobFromAnyFolder.sh RUN_SH VELMO_HOST PLUGIN
set -euo pipefail
run=$1 host=$2 plugin=$3

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
repo=$work/repo
mkdir -p "$repo/scripts" "$repo/build/tools" "$repo/build/wrapper" "$work/bin" "$work/music/in"
cp "$run" "$repo/scripts/run.sh"
for stand_in in "$repo/scripts/install-deps.sh" "$work/bin/cmake"; do
    printf '#!/bin/sh\nexit 0\n' >"$stand_in"
    chmod +x "$stand_in"
done
ln -s "$host" "$repo/build/tools/velmo-host"
ln -s "$plugin" "$repo/build/wrapper/Velmo.so"
export PATH="$work/bin:$PATH"

cd "$work/music"
"$host" render "$plugin" --seconds 0.5 --format 16 -o in/song.wav >/dev/null
status=0
check() { # what, then the command
    local what=$1
    shift
    if ! "$@" >log 2>&1; then
        echo "FAIL: $what: $*"
        sed 's/^/    /' log
        status=1
    fi
}
check "relative input, default output" "$repo/scripts/run.sh" in/song.wav -p Punch=0.5
check "the default output in out/ here" test -f out/song-velmo.wav
check "-i, -o and --save-state here" "$repo/scripts/run.sh" -i in/song.wav -o song.aiff --save-state song.chunk
check "-o here" test -f song.aiff
check "--save-state here" test -f song.chunk
check "the generated signal" "$repo/scripts/run.sh" --seconds 0.5
check "its default output in out/ here" test -f out/test-signal-velmo.wav
check "nothing in the repository" test "$(cd "$repo" && ls -A)" = "$(printf 'build\nscripts')"

[ "$status" = 0 ] && echo PASS
exit "$status"
