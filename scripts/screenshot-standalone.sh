#!/usr/bin/env bash
# Starts the standalone application under a virtual X display and saves a screenshot of its
# window. With ZOOM_PERCENT (125, 150 or 200) the editor opens at that zoom, as a user who chose it
# in the information panel finds it. Usage: screenshot-standalone.sh BUILD_DIR OUT.png [ZOOM_PERCENT]
set -euo pipefail
build=$(cd "$1" && pwd)
out=$2
zoom=${3:-}
. "$(dirname "$0")/standalone-on-xvfb.sh"
home=$(mktemp -d)
if [ -n "$zoom" ]; then
    mkdir -p "$home/.config/Kestrune"
    printf '<?xml version="1.0" encoding="UTF-8"?>\n<PROPERTIES>\n  <VALUE name="zoom" val="%s"/>\n</PROPERTIES>\n' \
        "$zoom" > "$home/.config/Kestrune/Brevane.settings"
fi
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
