#!/usr/bin/env bash
# Starts the standalone application under a virtual X display and saves a screenshot of its
# window. Usage: screenshot-standalone.sh BUILD_DIR OUT.png
set -euo pipefail
build=$(cd "$1" && pwd)
out=$2
app="$build/plugin/Brevane_artefacts/Release/Standalone/Brevane"
display=:97
Xvfb "$display" -screen 0 1024x768x24 -noreset > /dev/null 2>&1 &
xvfb=$!
home=$(mktemp -d)
trap 'kill $app_pid $xvfb 2> /dev/null; rm -rf "$home"' EXIT
sleep 1
export DISPLAY=$display
# A bare X server has none of the window-manager atoms JUCE asks for; create them.
xprop -root -f WM_PROTOCOLS 32a -set WM_PROTOCOLS WM_DELETE_WINDOW
xprop -root -f WM_STATE 32c -set WM_STATE 1
xprop -root -f _NET_WM_WINDOW_TYPE 32a -set _NET_WM_WINDOW_TYPE _NET_WM_WINDOW_TYPE_NORMAL
HOME="$home" "$app" > "$home/app.log" 2>&1 &
app_pid=$!
for _ in $(seq 1 40); do
    if xwininfo -root -tree 2> /dev/null | grep -q '"Brevane"'; then break; fi
    sleep 0.25
done
sleep 2
# The pointer rests in the middle of the screen, which may be over the Width knob (whose value
# label shows while it is hovered): move it out of the way.
if command -v xdotool > /dev/null; then xdotool mousemove 0 0; sleep 0.5; fi
id=$(xwininfo -root -tree | grep '"Brevane"' | head -n 1 | awk '{print $1}')
convert=/usr/bin/convert
[ -x "$convert" ] || convert=convert
xwd -silent -id "$id" | "$convert" xwd:- "$out"
echo "saved $out"
