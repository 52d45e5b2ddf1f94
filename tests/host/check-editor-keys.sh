#!/usr/bin/env bash
# The window's keyboard and mouse details a new user meets first, in the real standalone window
# under a virtual display without a window manager, driven through xdotool; each case starts
# from a freshly opened window (a private home, so nothing is remembered):
#   - Tab shows the focus mark in a fresh window, after a click on the background, after a click
#     on a control, after Escape from the preset menu, and after typing a Width value and
#     opening the information panel (where Escape then closes the panel);
#   - the Width knob with the keyboard shows its value;
#   - a preset entry clicked with no time between press and release (and with 20 ms) is chosen;
#   - a 20 pixel Shift-drag on the Width knob moves it finely (the arc barely moves);
#   - resting on a control shows its tooltip; zooms too large for the screen are not taken.
# The mark is found as a change of the window from its untouched look, in the mark's gold.
# Usage: check-editor-keys.sh BUILD_DIR
set -uo pipefail
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
. "$root/scripts/standalone-on-xvfb.sh"
work=$(mktemp -d)
xvfb_pid=""
app_pid=""
trap 'kill $app_pid $xvfb_pid 2> /dev/null; [ -n "${KEEP:-}" ] && cp -r "$work" "$KEEP"; rm -rf "$work"' EXIT
start_xvfb ":$((80 + $$ % 7))"
app="$build/plugin/Brevane_artefacts/Release/Standalone/Brevane"

failures=0
check() { # description, command...
    local what=$1
    shift
    if "$@"; then echo "ok: $what"; else echo "FAILED: $what"; failures=$((failures + 1)); fi
}
offset=""
fresh_window() { # a new standalone with a new home
    [ -n "$app_pid" ] && { kill "$app_pid" 2> /dev/null; wait "$app_pid" 2> /dev/null; }
    rm -rf "$work/home"
    mkdir -p "$work/home"
    HOME="$work/home" "$app" > "$work/app.log" 2>&1 &
    app_pid=$!
    id=""
    for _ in $(seq 1 60); do
        id=$(xwininfo -root -tree 2> /dev/null | grep '"Brevane"' | head -n 1 | awk '{print $1}')
        [ -n "$id" ] && break
        sleep 0.25
    done
    sleep 2
    xdotool mousemove 0 0
    window_x=$(xwininfo -id "$id" | awk '/Absolute upper-left X/ {print $4}')
    window_y=$(xwininfo -id "$id" | awk '/Absolute upper-left Y/ {print $4}')
    if [ -z "$offset" ]; then
        sleep 1
        xwd -silent -id "$id" | convert xwd:- "$work/window.png"
        offset=$(bash "$root/scripts/compare-window.sh" "$work/window.png" "$root/docs/preview-window.png" \
            "$work/untouched.png" | sed 's/.* at offset \(+[0-9]*+[0-9]*\)/\1/')
        read -r offset_x offset_y < <(echo "$offset" | sed 's/+\([0-9]*\)+\([0-9]*\)/\1 \2/')
    fi
    origin_x=$((window_x + offset_x))
    origin_y=$((window_y + offset_y))
}
shoot() { # name: the editor part of the window in $work/NAME.png
    sleep 1.5
    xwd -silent -id "$id" | convert xwd:- -crop "720x480$offset" +repage "$work/$1.png"
}
click() { # x y [held ms]: a click in editor coordinates, press and release in one xdotool run
    xdotool mousemove $((origin_x + $1)) $((origin_y + $2))
    sleep 0.3
    xdotool mousedown 1 sleep "$(awk "BEGIN { print ${3:-300} / 1000 }")" mouseup 1
    sleep 0.3
}
gold_changed() { # name [baseline]: how many pixels differ from the baseline (the untouched window) and are near the mark's gold
    compare -fuzz 8% "$work/${2:-untouched}.png" "$work/$1.png" -compose src -highlight-color white \
        -lowlight-color black "$work/diff.png" 2> /dev/null
    convert "$work/$1.png" -fuzz 22% -fill white -opaque '#C9A24B' -fill black +opaque white "$work/gold.png"
    convert "$work/diff.png" "$work/gold.png" -compose multiply -composite -format '%[fx:mean*w*h]' info:
}
marked() { # name [baseline]: the focus mark shows (a ring of gold that was not there)
    local count
    count=$(gold_changed "$1" "${2:-untouched}")
    echo "  $1: $count new gold pixels"
    awk "BEGIN { exit !($count > 80) }"
}
tab_marks() { # name [baseline]: Tab, then the mark shows
    xdotool key Tab
    shoot "$1"
    marked "$1" "${2:-untouched}"
}
pixel() { # name, x, y: the pixel as "r g b"
    convert "$work/$1.png" -crop "1x1+$2+$3" -depth 8 txt:- | tail -n 1 | sed 's/.*(\([0-9]*\),\([0-9]*\),\([0-9]*\).*/\1 \2 \3/'
}
is_blue() { awk -v r="$1" -v g="$2" -v b="$3" 'BEGIN { exit !(b > r + 30) }'; }
is_trough() { awk -v r="$1" -v g="$2" -v b="$3" 'BEGIN { exit !(r > 210 && r < 235 && g > 216 && g < 240 && b > 225 && b < 250) }'; }
is_light() { awk -v r="$1" -v g="$2" -v b="$3" 'BEGIN { exit !(r + g + b > 500) }'; }
arc_point() { # proportion of the Width sweep: a point on its arc, "x y"
    awk -v p="$1" 'BEGIN { pi = atan2(0, -1); s = 1.18 * pi; e = 2.835 * pi;
        a = s + p * (e - s); printf "%d %d\n", 360.5 + 112.5 * sin(a), 238.5 - 112.5 * cos(a) }'
}

fresh_window
check "a fresh window: Tab shows the focus mark" tab_marks fresh

fresh_window
click 360 20
check "after a click on the background: Tab shows the focus mark" tab_marks background

fresh_window
click 310 240
xdotool mousemove 0 0
check "after a click on a control: Tab shows the focus mark" tab_marks control

fresh_window
click 80 50
sleep 0.5
xdotool key Escape
check "after Escape from the preset menu: Tab shows the focus mark" tab_marks escape

fresh_window
xdotool mousemove $((origin_x + 360)) $((origin_y + 200))
sleep 0.5
click 360 305
xdotool type --delay 50 "5"
xdotool key Return
xdotool mousemove 0 0
sleep 0.5
click 617 458
xdotool mousemove $((origin_x + 700)) $((origin_y + 300))
shoot typed-open
check "after typing a Width value and opening the information panel: Tab shows the mark" tab_marks typed typed-open
xdotool key Escape
xdotool mousemove 0 0
shoot escaped
# A corner of the panel beside the knob: dark while the panel is open, the window's light panel colour after.
check "... and Escape closes the panel" is_light $(pixel escaped 235 160)

# The Width knob with the keyboard shows its value below its centre (the label's dark text).
fresh_window
for _ in 1 2 3 4 5 6 7; do xdotool key Tab; done # presets, A/B, copy, input, link, output, Width
shoot width-focus
label_dark=$(convert "$work/width-focus.png" -crop 50x25+335+268 +repage -colorspace gray -threshold 45% \
    -negate -format '%[fx:mean*w*h]' info:)
echo "  width-focus: $label_dark dark pixels where the value is shown"
check "the Width knob with the keyboard shows its value" awk "BEGIN { exit !($label_dark > 15) }"

# Short clicks on a preset entry: "Super Wide" (Width 7 of -15 to 15) moves the arc past 0.68 of
# its sweep, which is covered at the default Width 0 (the middle).
read -r arc_x arc_y < <(arc_point 0.68)
check "the Width arc is covered at 0.68 of its sweep in an untouched window" is_trough $(pixel untouched "$arc_x" "$arc_y")
for held in 0 20; do
    fresh_window
    click 80 50
    sleep 0.8
    xdotool mousemove $((origin_x + 120)) $((origin_y + 124))
    sleep 0.5
    click 120 124 "$held"
    xdotool mousemove 0 0
    shoot "short-$held"
    check "a $held ms click on a preset entry chooses it" is_blue $(pixel "short-$held" "$arc_x" "$arc_y")
done

# Fine adjustment: a plain 20 pixel drag moves Width from 0 (the middle of the sweep) by 2.4 (250
# pixels span its 30), past 0.54 of the sweep; 20 pixels of Shift-drag a tenth as far, short of it.
read -r fine_x fine_y < <(arc_point 0.54)
for mode in plain shift; do
    fresh_window
    xdotool mousemove $((origin_x + 300)) $((origin_y + 240))
    sleep 0.3
    [ "$mode" = shift ] && xdotool keydown shift
    xdotool mousedown 1
    for step in 1 2 3 4 5 6 7 8 9 10; do xdotool mousemove $((origin_x + 300)) $((origin_y + 240 - 2 * step)); sleep 0.03; done
    xdotool mouseup 1
    [ "$mode" = shift ] && xdotool keyup shift
    xdotool mousemove 0 0
    shoot "drag-$mode"
done
check "a plain 20 pixel drag moves Width visibly" is_blue $(pixel drag-plain "$fine_x" "$fine_y")
check "a Shift-drag of 20 pixels moves Width finely" is_trough $(pixel drag-shift "$fine_x" "$fine_y")

# Tooltips: resting on the Width knob names it and its value, in a dark label by the pointer.
fresh_window
xdotool mousemove $((origin_x + 300)) $((origin_y + 200))
sleep 2
shoot tooltip
tip_dark=$(convert "$work/tooltip.png" -crop 110x30+300+210 +repage -colorspace gray -threshold 30% -negate \
    -format '%[fx:mean*w*h]' info:)
echo "  tooltip: $tip_dark dark pixels by the pointer"
check "resting on the Width knob shows its tooltip" awk "BEGIN { exit !($tip_dark > 600) }"

# Zooms that do not fit the screen (1024 x 768 here) are not offered: 150 % (1080 pixels wide)
# leaves the window as it is; 125 % is taken.
window_width() { xwininfo -id "$id" | awk '/Width:/ {print $2}'; }
click 617 458
sleep 0.5
click 402 242
sleep 1.5
wide=$(window_width)
echo "  after a click on 150 %: the window is $wide pixels wide"
check "150 % is not offered on a 1024 pixel wide screen" awk "BEGIN { exit !($wide < 1024) }"
click 358 242
sleep 1.5
wide=$(window_width)
echo "  after a click on 125 %: the window is $wide pixels wide"
check "125 % is taken" awk "BEGIN { exit !($wide >= 900) }"

if [ "$failures" -ne 0 ]; then
    echo "FAILED: $failures"
    cat "$work/app.log" 2> /dev/null || true
    exit 1
fi
echo "ok: editor keys and clicks"
