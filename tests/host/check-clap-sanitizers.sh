#!/usr/bin/env bash
# The CLAP under AddressSanitizer and ThreadSanitizer, as a host without timer support meets it:
# builds the plug-in and the C probe host (brevane-clap-probe) with each sanitizer in a build
# folder of its own beside BUILD_DIR, then runs the probe's checks there: the plain checks (calls
# before init, refused rates, text that is not UTF-8, the state both ways), two threads loading
# a state at once, and the editor open under a virtual display while the host flushes parameter
# values from its main thread, with and without host timers. Any sanitizer report fails.
# Slow the first time (the whole plug-in is compiled twice more); the compiler cache makes later
# runs a matter of the files changed.
# --build-only builds and stops (the builds need no display, so a caller that serialises display
# use can build first and take its turn for the runs alone).
# Usage: check-clap-sanitizers.sh [--build-only] SOURCE_DIR BUILD_DIR [address] [thread]
set -euo pipefail
build_only=0
[ "${1:-}" = "--build-only" ] && { build_only=1; shift; }
source=$(cd "$1" && pwd)
build=$(cd "$2" && pwd)
shift 2
sanitizers=("$@")
[ ${#sanitizers[@]} -eq 0 ] && sanitizers=(address thread)
seconds=${BREVANE_SANITIZER_SECONDS:-4}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# BREVANE_SANITIZER_LOGS=DIR keeps every run's output there.
logs=${BREVANE_SANITIZER_LOGS:-$work}
mkdir -p "$logs"
for sanitizer in "${sanitizers[@]}"; do
    dir="$build/sanitize-$sanitizer"
    flags="-fsanitize=$sanitizer -fno-omit-frame-pointer -g"
    cmake -S "$source" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBREVANE_BUILD_TESTS=ON \
        -DBREVANE_BUILD_BENCH=OFF "-DCMAKE_C_FLAGS=$flags" "-DCMAKE_CXX_FLAGS=$flags" \
        "-DCMAKE_EXE_LINKER_FLAGS=-fsanitize=$sanitizer" "-DCMAKE_MODULE_LINKER_FLAGS=-fsanitize=$sanitizer" \
        "-DCMAKE_SHARED_LINKER_FLAGS=-fsanitize=$sanitizer" > "$work/configure.log" 2>&1 ||
        { tail -20 "$work/configure.log"; exit 1; }
    CCACHE_BASEDIR="$source" cmake --build "$dir" -j"${BREVANE_JOBS:-3}" --target Brevane_CLAP brevane-clap-probe \
        > "$work/build.log" 2>&1 || { tail -40 "$work/build.log"; exit 1; }
done
[ "$build_only" -eq 1 ] && exit 0

command -v Xvfb > /dev/null || { echo "SKIPPED: no Xvfb"; exit 77; }
xvfb_pid=""

cleanup() {
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2> /dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
display=":$((200 + RANDOM % 300))"
. "$source/scripts/standalone-on-xvfb.sh"
start_xvfb "$display"
export HOME=$work

failures=0
check() { # description, log, command...
    local what=$1 log=$2
    shift 2
    if "$@" > "$log" 2>&1 && ! grep -q "ERROR: AddressSanitizer\|WARNING: ThreadSanitizer\|ERROR: LeakSanitizer" "$log"; then
        echo "ok: $what"
    else
        echo "FAILED: $what ($(grep -c "ERROR: AddressSanitizer\|WARNING: ThreadSanitizer" "$log" || true) sanitizer reports)"
        failures=$((failures + 1))
        grep -m 3 -A 12 "Sanitizer\|^error" "$log" | sed 's/^/    /' || tail -20 "$log" | sed 's/^/    /'
    fi
}

for sanitizer in "${sanitizers[@]}"; do
    dir="$build/sanitize-$sanitizer"
    probe="$dir/tests/brevane-clap-probe"
    clap="$dir/plugin/Brevane_artefacts/RelWithDebInfo/CLAP/Brevane.clap"
    export ASAN_OPTIONS=detect_leaks=0:abort_on_error=0
    export TSAN_OPTIONS=second_deadlock_stack=1
    check "$sanitizer: the probe's checks" "$logs/$sanitizer-plain.log" "$probe" "$clap"
    check "$sanitizer: two threads load a state at once" "$logs/$sanitizer-states.log" \
        "$probe" "$clap" --concurrent-state-loads
    check "$sanitizer: editor open, no host timers, the host flushing from its main thread for ${seconds} s" \
        "$logs/$sanitizer-no-timers.log" "$probe" "$clap" --editor no-timers "$seconds"
    check "$sanitizer: editor open, host timers, the host flushing from its main thread for ${seconds} s" \
        "$logs/$sanitizer-timers.log" "$probe" "$clap" --editor timers "$seconds"
done

echo "$failures failed"
[ "$failures" -eq 0 ]
