#!/usr/bin/env bash
# The LV2's own window in a real GUI host (jalv.gtk3 on a virtual display, JACK's dummy server):
# the Width knob is dragged upwards, then jalv saves its state (File > Save, Ctrl+S), which holds
# the values of its control ports. The knob's value must be there: what the editor does reaches
# the host's controls. Usage: check-host-follows-editor.sh BUILD_DIR
set -u
build=$(cd "$1" && pwd)
uri="https://kestrune.example/plugins/brevane"
. "$(dirname "$0")/../../scripts/lv2-on-jack.sh"
start_gui_host "$build" brevane-follows :95
sleep 1

(cd "$work" && exec jalv.gtk3 "$uri" > "$work/jalv.log" 2>&1) &
jalv=$!
sleep 5
top=$(xwininfo -root -tree | grep '"Brevane": ("jalv.gtk3"' | awk '{print $1}')
[ -n "$top" ] || { echo "FAILED: jalv.gtk3 showed no window"; cat "$work/jalv.log"; exit 1; }
# The knob turns with vertical drags (jalv's menu bar takes the window's top 25 pixels).
xdotool mousemove --window "$top" 360 160 mousedown 1
for y in 150 140 130 120 110 100; do xdotool mousemove --window "$top" 360 "$y"; sleep 0.05; done
xdotool mouseup 1
sleep 1
xdotool windowfocus --sync "$top"
xdotool mousemove 1200 1000
xdotool key ctrl+s
sleep 2
dialog=$(xwininfo -root -tree | grep '"Save State": ("jalv.gtk3"' | awk '{print $1}')
[ -n "$dialog" ] || { echo "FAILED: jalv.gtk3 opened no save dialog"; kill -9 $jalv; exit 1; }
xdotool windowfocus --sync "$dialog"
xdotool type --delay 30 "$work/state"
sleep 0.5
# Return may only close the name field's completion; the dialog's "Save" is pressed too.
xdotool key Return
sleep 1
if xwininfo -root -tree | grep -q '"Save State": ("jalv.gtk3"'; then xdotool key Return; sleep 1; fi
sleep 1
kill $jalv 2> /dev/null
sleep 1
kill -9 $jalv 2> /dev/null
wait $jalv 2> /dev/null
width=$(grep -A1 'lv2:symbol "width" ;' "$work/state/state.ttl" 2> /dev/null | sed -n 's/.*pset:value \([-0-9.e]*\).*/\1/p')
echo "jalv's Width port after the drag: ${width:-(no saved state)}"
if [ -n "$width" ] && awk -v w="$width" 'BEGIN { exit !(w > 1.0) }'; then
    echo "ok: the host's control follows the editor"
else
    echo "FAILED: the host's control did not follow the editor"
    exit 1
fi
