#!/usr/bin/env bash
# Starts the standalone application under a virtual X display and saves a screenshot of its
# window. Usage: screenshot-standalone.sh BUILD_DIR OUT.png
set -euo pipefail
build=$(cd "$1" && pwd)
out=$2
. "$(dirname "$0")/standalone-on-xvfb.sh"
home=$(mktemp -d)
xvfb_pid=""
app_pid=""
trap 'kill $app_pid $xvfb_pid 2> /dev/null; rm -rf "$home"' EXIT
start_standalone "$build" :97 "$home"
# The pointer rests in the middle of the screen, which may be over the Width knob (whose value
# label shows while it is hovered): move it out of the way.
if command -v xdotool > /dev/null; then xdotool mousemove 0 0; sleep 0.5; fi
convert=/usr/bin/convert
[ -x "$convert" ] || convert=convert
xwd -silent -id "$window_id" | "$convert" xwd:- "$out"
echo "saved $out"
