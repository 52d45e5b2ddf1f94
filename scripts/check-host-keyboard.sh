#!/usr/bin/env bash
# Measures whether a click in the plug-in's window takes the keyboard from a real host: jalv.gtk3
# with the LV2's window on a virtual display and a JACK dummy server; the host's window gets the
# input focus, the mouse clicks a place of the editor (or nowhere), then Ctrl+Q is typed: jalv
# quits only if the key reached it. Prints the X input focus before and after each click and
# whether jalv quit. A report, not a test. Usage: check-host-keyboard.sh BUILD_DIR
set -u
build=$(cd "$1" && pwd)
uri="https://kestrune.example/plugins/brevane"
for tool in Xvfb jackd jalv.gtk3 xdotool xprop xwininfo; do
    command -v "$tool" > /dev/null || { echo "skipped: $tool is not installed"; exit 0; }
done
. "$(dirname "$0")/lv2-on-jack.sh"
start_lv2_on_jack "$build" brevane-keys
Xvfb :93 -screen 0 1280x1024x24 -noreset > /dev/null 2>&1 &
xvfb=$!
sleep 1
export DISPLAY=:93
xprop -root -f WM_PROTOCOLS 32a -set WM_PROTOCOLS WM_DELETE_WINDOW
trap 'kill $jackd_pid $xvfb 2> /dev/null; rm -rf "$work"' EXIT
sleep 2

attempt() { # what, then x y in the host's window (jalv's menu bar takes its top 25 pixels)
    local what=$1
    shift
    jalv.gtk3 "$uri" > "$work/jalv.log" 2>&1 &
    local jalv=$!
    sleep 5
    local top
    top=$(xwininfo -root -tree | grep '"Brevane": ("jalv.gtk3"' | awk '{print $1}')
    xdotool windowfocus --sync "$top"
    local before after quit
    before=$(xdotool getwindowfocus)
    [ $# -eq 2 ] && { xdotool mousemove --window "$top" "$1" "$2" click 1; sleep 0.5; }
    after=$(xdotool getwindowfocus 2> /dev/null)
    xdotool key ctrl+q
    sleep 1.5
    if kill -0 $jalv 2> /dev/null; then quit=no; kill $jalv; wait $jalv 2> /dev/null; else quit=yes; fi
    printf '%-28s focus %s -> %s, Ctrl+Q reached jalv: %s\n' "$what" "$before" "$after" "$quit"
}
attempt "no click"
attempt "click on the Width knob" 360 130
attempt "click on the background" 360 470
