#!/usr/bin/env bash
# Checks that a click in the plug-in's window leaves the keyboard with a real host: jalv.gtk3 with
# the LV2's window on a virtual display and a JACK dummy server; the host's window gets the input
# focus, the mouse clicks a place of the editor (or nowhere), then Ctrl+Q is typed: jalv quits
# only if the key reached it. And a click on the Width value, which opens it for typing, does
# take the keyboard. Prints the X input focus before and after each click. Fails when a key
# missed the host or the value field did not get the keyboard. Usage: check-host-keyboard.sh BUILD_DIR
set -u
build=$(cd "$1" && pwd)
uri="https://kestrune.example/plugins/brevane"
. "$(dirname "$0")/../../scripts/lv2-on-jack.sh"
start_gui_host "$build" brevane-keys :93
sleep 2

failures=0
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
    # After the click the pointer leaves the window: X sends keys to the window under the pointer
    # when it lies inside the focused one, so a key typed over the plug-in goes to it regardless.
    [ $# -eq 2 ] && { xdotool mousemove --window "$top" "$1" "$2" click 1; sleep 0.3; xdotool mousemove 1200 1000; sleep 0.3; }
    after=$(xdotool getwindowfocus 2> /dev/null)
    xdotool key ctrl+q
    sleep 1.5
    if kill -0 $jalv 2> /dev/null; then quit=no; kill $jalv; wait $jalv 2> /dev/null; else quit=yes; fi
    printf '%-28s focus %s -> %s, Ctrl+Q reached jalv: %s\n' "$what" "$before" "$after" "$quit"
    [ "$quit" = yes ] || failures=$((failures + 1))
}
attempt "no click"
attempt "click on the Width knob" 360 130
attempt "click on the Bypass button" 610 70
attempt "click on the background" 360 470

# The Width value (shown while the knob is hovered) opened for typing keeps the keyboard.
jalv.gtk3 "$uri" > "$work/jalv.log" 2>&1 &
jalv=$!
sleep 5
top=$(xwininfo -root -tree | grep '"Brevane": ("jalv.gtk3"' | awk '{print $1}')
xdotool windowfocus --sync "$top"
xdotool mousemove --window "$top" 360 200
sleep 0.3
xdotool mousemove --window "$top" 360 305 click 1
sleep 0.5
focus=$(xdotool getwindowfocus 2> /dev/null)
kill $jalv
wait $jalv 2> /dev/null
if [ "$focus" != "$(printf %d "$top")" ]; then
    echo "the Width value opened for typing has the keyboard (focus $focus)"
else
    echo "FAILED: the Width value opened for typing did not get the keyboard"
    failures=$((failures + 1))
fi
[ $failures -eq 0 ] && echo "ok: host keyboard" || { echo "FAILED: $failures"; exit 1; }
