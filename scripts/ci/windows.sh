#!/usr/bin/env bash
# The Windows step of CI, after the test command (which leaves the Linux build in build/): the
# Windows build (bash scripts/build.sh --windows: toolchain, cached libraries, artefacts, installer)
# and its checks under Wine, each in a fresh prefix: the renderer and the plug-ins against the
# Linux build, the installer, the windows (on a virtual display, under the hosts' lock) and the
# unit tests. Prints how long the build and the checks took.
set -euo pipefail
cd "$(dirname "$0")/../.."
started=$(date +%s)
bash scripts/build.sh --windows
built=$(date +%s)

logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
status=0
run() { # name, command... (its failures shown when it ends); its status
    local name=$1 result=0
    shift
    "$@" > "$logs/$name.log" 2>&1 || result=$?
    echo "== windows $name: $([ "$result" -eq 0 ] && echo passed || echo FAILED) ($(tail -n 1 "$logs/$name.log"))"
    grep -E '^(FAILED|    )' "$logs/$name.log" || true
    return "$result"
}
# Two at a time: most of each is one Wine process after another.
run render bash tests/windows/check-render.sh build build-windows &
run host bash tests/windows/check-host.sh build build-windows || status=1
wait %1 || status=1
run installer bash tests/windows/check-installer.sh build-windows &
run window flock /tmp/brevane-hosts.lock bash tests/windows/check-window.sh build-windows || status=1
wait %1 || status=1
if [ -x build-windows/tests/brevane-tests.exe ]; then
    run unit-tests bash tests/windows/check-unit-tests.sh build-windows || status=1
fi
finished=$(date +%s)
echo "windows: build $((built - started)) s, checks $((finished - built)) s"
exit $status
