#!/usr/bin/env bash
# The CLAP's editor in a host that offers no timer support, and in one that does, on a virtual
# display, while the host flushes parameter values from its main thread (brevane-clap-probe
# --editor): without host timers the editor works on the plug-in's own message thread alone.
# check-clap-sanitizers.sh runs the same under AddressSanitizer and ThreadSanitizer.
# Usage: check-clap-editor.sh PROBE CLAP [SECONDS]
set -euo pipefail
probe=$1
clap=$2
seconds=${3:-3}
command -v Xvfb > /dev/null || { echo "SKIPPED: no Xvfb"; exit 77; }
xvfb_pid=""
home=$(mktemp -d)
cleanup() {
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2> /dev/null || true
    rm -rf "$home"
}
trap cleanup EXIT
display=":$((200 + RANDOM % 300))"
. "$(dirname "$0")/../../scripts/standalone-on-xvfb.sh"
start_xvfb "$display"
export HOME=$home
failures=0
for timers in no-timers timers; do
    if timeout 120 "$probe" "$clap" --editor "$timers" "$seconds" > "$home/$timers.log" 2>&1; then
        echo "ok: editor open, $timers, the host flushing from its main thread for $seconds s"
    else
        echo "FAILED: editor open, $timers, the host flushing from its main thread for $seconds s"
        failures=$((failures + 1))
    fi
    grep -v '^feature\|^parameter ' "$home/$timers.log" | sed 's/^/    /'
done
echo "$failures failed"
[ "$failures" -eq 0 ]
