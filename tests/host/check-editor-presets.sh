#!/usr/bin/env bash
# User presets, A/B compare and undo in the real window, driven with xdotool on a virtual display
# without a window manager: in the standalone (default) or in the LV2's window in jalv.gtk3
# (HOST=jalv, on JACK's dummy server), with a private home whose configuration folder holds the
# presets. The Width arc at 0.68 of its sweep tells the settings apart: shown at "Super Wide"
# (Width 7), covered at "Default" (Width 0).
#   - "Save preset..." writes the current settings under a typed name into the configuration
#     folder, and the preset then listed in the menu brings them back;
#   - Ctrl+Z (in a host: the menu's Undo) undoes a preset choice as one step, Ctrl+Shift+Z
#     (Redo) redoes it;
#   - the A/B pill switches between two settings, each kept while the other is in use;
#   - a damaged preset file is refused with a message in the window and changes nothing;
#   - "Delete preset" removes a preset's file after a confirmation.
# Usage: check-editor-presets.sh BUILD_DIR
set -uo pipefail
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
host=${HOST:-standalone}
uri="https://kestrune.example/plugins/brevane"
home=$(mktemp -d)
presets="$home/.config/Kestrune/Brevane Presets"
app_pid=""
xvfb_pid=""
if [ "$host" = jalv ]; then
    . "$root/scripts/lv2-on-jack.sh"
    start_gui_host "$build" brevane-presets ":$((70 + $$ % 7))"
    trap 'kill $app_pid $jackd_pid $xvfb_pid 2> /dev/null; rm -rf "$work" "$home"' EXIT
    (cd "$work" && HOME="$home" exec jalv.gtk3 "$uri" > "$home/app.log" 2>&1) &
    app_pid=$!
    title='"Brevane": ("jalv.gtk3"'
else
    . "$root/scripts/standalone-on-xvfb.sh"
    start_xvfb ":$((70 + $$ % 7))"
    trap 'kill $app_pid $xvfb_pid 2> /dev/null; rm -rf "$home"' EXIT
    HOME="$home" "$build/plugin/Brevane_artefacts/Release/Standalone/Brevane" > "$home/app.log" 2>&1 &
    app_pid=$!
    title='"Brevane"'
fi
id=""
for _ in $(seq 1 60); do
    id=$(xwininfo -root -tree 2> /dev/null | grep "$title" | head -n 1 | awk '{print $1}')
    [ -n "$id" ] && break
    sleep 0.25
done
[ -n "$id" ] || { echo "FAILED: no window"; cat "$home/app.log"; exit 1; }
sleep 3
xdotool mousemove 0 0
sleep 1

failures=0
check() { # description, command...
    local what=$1
    shift
    if "$@"; then echo "ok: $what"; else echo "FAILED: $what"; failures=$((failures + 1)); fi
}
# Where the editor lies in the window: the offset that best matches the preview.
xwd -silent -id "$id" | convert xwd:- "$home/window.png"
convert "$root/docs/preview-window.png" -resize '720x480!' "$home/preview.png"
best=""
offset=""
for y in $(seq 0 70); do
    convert "$home/window.png" -crop "720x480+0+$y" +repage "$home/crop.png" 2> /dev/null || continue
    mae=$( (compare -metric MAE "$home/crop.png" "$home/preview.png" null: 2>&1 || true) | sed 's/.*(\(.*\)).*/\1/')
    if [ -z "$best" ] || awk "BEGIN { exit !($mae < $best) }"; then best=$mae; offset=$y; fi
done
echo "  the editor lies $offset pixels down the window (difference from the preview $best)"
window_x=$(xwininfo -id "$id" | awk '/Absolute upper-left X/ {print $4}')
window_y=$(xwininfo -id "$id" | awk '/Absolute upper-left Y/ {print $4}')
origin_x=$window_x
origin_y=$((window_y + offset))

shoot() { # name
    sleep 1.5
    xwd -silent -id "$id" | convert xwd:- -crop "720x480+0+$offset" +repage "$home/$1.png"
}
click() { # x y in editor coordinates
    xdotool mousemove $((origin_x + $1)) $((origin_y + $2))
    sleep 0.3
    xdotool mousedown 1 sleep 0.1 mouseup 1
    sleep 0.5
}
keys() { # keys typed into the window
    xdotool mousemove $((origin_x + 700)) $((origin_y + 470))
    sleep 0.2
    xdotool key --window "$id" "$@" 2> /dev/null || xdotool key "$@"
    sleep 0.5
}
pixel() { # name, x, y: "r g b"
    convert "$home/$1.png" -crop "1x1+$2+$3" -depth 8 txt:- | tail -n 1 | sed 's/.*(\([0-9]*\),\([0-9]*\),\([0-9]*\).*/\1 \2 \3/'
}
is_blue() { awk -v r="$1" -v g="$2" -v b="$3" 'BEGIN { exit !(b > r + 30) }'; }
is_trough() { awk -v r="$1" -v g="$2" -v b="$3" 'BEGIN { exit !(r > 210 && r < 235 && g > 216 && g < 240 && b > 225 && b < 250) }'; }
is_dark() { awk -v r="$1" -v g="$2" -v b="$3" 'BEGIN { exit !(r + g + b < 200) }'; }
read -r arc_x arc_y < <(awk 'BEGIN { pi = atan2(0, -1); s = 1.18 * pi; e = 2.835 * pi;
    a = s + 0.68 * (e - s); printf "%d %d\n", 360.5 + 112.5 * sin(a), 238.5 - 112.5 * cos(a) }')
width_is() { # name, wide|plain: the arc shows Width 7 or 0
    shoot "$1"
    if [ "$2" = wide ]; then is_blue $(pixel "$1" "$arc_x" "$arc_y"); else is_trough $(pixel "$1" "$arc_x" "$arc_y"); fi
}
# The preset menu opens below the button; entries are 25 pixels high after a 7 pixel spacer, a
# line between groups is 9. menu_entry N LINES: the centre of the Nth entry (0 = "Default") below
# LINES lines.
menu_entry() { echo $((55 + 7 + 25 * $1 + 9 * $2 + 12)); }
choose() { # entry, lines above it
    click 80 50
    sleep 0.8
    xdotool mousemove $((origin_x + 120)) $((origin_y + $(menu_entry "$1" "$2")))
    sleep 0.5
    [ -n "${KEEP:-}" ] && shoot "menu-$1-$2"
    click 120 "$(menu_entry "$1" "$2")"
    xdotool mousemove 0 0
}

choose 2 0 # Super Wide
check "\"Super Wide\" shows Width 7" width_is super-wide wide
choose 5 1 # Save preset...
shoot save-dialog
check "\"Save preset...\" opens its dialog" is_dark $(pixel save-dialog 260 290)
click 360 234 # into the name field: a host keeps the keyboard there
keys ctrl+a
xdotool type --delay 40 "Wide test"
keys Return
sleep 0.5
check "the preset is saved in the configuration folder" test -f "$presets/Wide test.brevanepreset"
choose 0 0 # Default
check "\"Default\" shows Width 0" width_is default plain
# In a host the keyboard stays with the host after a click; there the menu's Undo and Redo do it
# (below the factory presets, the user's one, Save, Rename and Delete, and three lines).
if [ "$host" = jalv ]; then choose 9 3; else keys ctrl+z; fi
check "undo takes the preset back (one step)" width_is undone wide
if [ "$host" = jalv ]; then choose 10 3; else keys ctrl+shift+z; fi
check "redo does it again" width_is redone plain
choose 5 1 # the user preset, below the factory ones and a line
check "the saved preset brings its settings back" width_is user-preset wide

# A/B: B starts as a copy; Default in B; A still holds Width 7, B Width 0.
click 189 45
choose 0 0
check "B takes \"Default\"" width_is b-default plain
click 189 45
check "A still holds the saved preset's settings" width_is a-again wide
click 189 45
check "and B its own" width_is b-again plain

# A damaged preset: listed first ("Broken"), refused with a message, nothing changed.
printf 'this is no preset' > "$presets/Broken.brevanepreset"
choose 5 1
shoot damaged
check "a damaged preset shows a message" is_dark $(pixel damaged 260 290)
keys Return
check "a damaged preset changes nothing" width_is after-damaged plain
check "the damaged file is left as it was" grep -q 'this is no preset' "$presets/Broken.brevanepreset"

# Delete "Wide test": the Delete entry (below two lines) opens the list of user presets beside
# it, where "Wide test" lies a little above the Delete entry; then the confirmation by Return.
click 80 50
sleep 0.8
delete_y=$(menu_entry 9 2) # factory 0 to 4, Broken, Wide test, Save, Rename, Delete
xdotool mousemove $((origin_x + 120)) $((origin_y + delete_y))
sleep 1
shoot delete-menu
xdotool mousemove $((origin_x + 230)) $((origin_y + delete_y - 6))
sleep 0.3
xdotool mousemove $((origin_x + 250)) $((origin_y + delete_y - 7))
sleep 0.5
xdotool mousedown 1 sleep 0.1 mouseup 1
sleep 1
shoot delete-confirm
keys Return
check "\"Delete preset\" removes the file" test ! -e "$presets/Wide test.brevanepreset"
check "... and only that one" test -f "$presets/Broken.brevanepreset"

if [ "$failures" -ne 0 ]; then
    echo "FAILED: $failures ($host)"
    ls -la "$presets" 2> /dev/null
    tail -n 20 "$home/app.log"
    [ -n "${KEEP:-}" ] && cp -r "$home" "$KEEP"
    exit 1
fi
echo "ok: presets, A/B and undo in the $host window"
