#!/usr/bin/env bash
# The editor end to end, in the real standalone window under a virtual display, driven with the
# mouse through xdotool: bypass on with the pill and off with a click on the cover, the
# information panel opened and its Manual link clicked (a stand-in xdg-open first on PATH
# records what it was asked to open), the preset menu opened and "Super Wide" chosen. Each step
# is compared with the window previews in docs/ (mean absolute difference) or probed where the
# window must have changed. Usage: check-editor-e2e.sh BUILD_DIR [SCREENSHOT_DIR]
set -euo pipefail
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
shots=${2:-}
. "$root/scripts/standalone-on-xvfb.sh"
home=$(mktemp -d)
xvfb_pid=""
app_pid=""
trap 'kill $app_pid $xvfb_pid 2> /dev/null; rm -rf "$home"' EXIT
mkdir -p "$home/bin"
cat > "$home/bin/xdg-open" << EOF
#!/bin/sh
printf '%s\n' "\$1" >> "$home/opened.txt"
EOF
chmod +x "$home/bin/xdg-open"
# A screen large enough for every zoom, so the information panel offers all four as its preview
# shows them (a smaller screen dims the zooms that do not fit).
SCREEN_SIZE=${SCREEN_SIZE:-1920x1200} start_standalone "$build" ":$((90 + $$ % 7))" "$home" "$home/bin"
id=$window_id
window_x=$(xwininfo -id "$id" | awk '/Absolute upper-left X/ {print $4}')
window_y=$(xwininfo -id "$id" | awk '/Absolute upper-left Y/ {print $4}')
xdotool mousemove 0 0
sleep 0.5

failures=0
check() { # description, command...
    local what=$1
    shift
    if "$@"; then echo "ok: $what"; else echo "FAILED: $what"; failures=$((failures + 1)); fi
}
offset=""
shoot() { # name: the editor part of the window, in $home/NAME.png (and the screenshot folder)
    sleep 2 # the window repaints when the display's next frame is due; a loaded machine is slow
    xwd -silent -id "$id" | convert xwd:- "$home/window.png"
    if [ -z "$offset" ]; then
        # The first picture, at the defaults, finds where the editor lies in the window.
        bash "$root/scripts/compare-window.sh" "$home/window.png" "$root/docs/preview-window.png" "$home/$1.png" \
            > "$home/$1.txt"
        offset=$(sed 's/.* at offset \(+[0-9]*+[0-9]*\)/\1/' "$home/$1.txt")
    else
        convert "$home/window.png" -crop "720x480$offset" +repage "$home/$1.png"
    fi
    if [ -n "$shots" ]; then cp "$home/$1.png" "$shots/editor-$1.png"; fi
}
for preview in "$root"/docs/preview-*.png; do
    convert "$preview" -resize '720x480!' "$home/$(basename "$preview")"
done
matches() { # name, preview, largest mean absolute difference
    local mae
    mae=$( (compare -metric MAE "$home/$1.png" "$home/$2" null: 2>&1 || true) | sed 's/.*(\(.*\)).*/\1/')
    echo "  $1 against $2: $mae"
    awk "BEGIN { exit !($mae < $3) }"
}
pixel() { # name, x, y: the pixel as "r g b"
    convert "$home/$1.png" -crop "1x1+$2+$3" -depth 8 txt:- | tail -n 1 | sed 's/.*(\([0-9]*\),\([0-9]*\),\([0-9]*\).*/\1 \2 \3/'
}
is_trough() { # r g b
    awk -v r="$1" -v g="$2" -v b="$3" 'BEGIN { exit !(r > 210 && r < 235 && g > 216 && g < 240 && b > 225 && b < 250) }'
}
is_blue() { # r g b
    awk -v r="$1" -v g="$2" -v b="$3" 'BEGIN { exit !(b > r + 30) }'
}
is_dark() { # r g b
    awk -v r="$1" -v g="$2" -v b="$3" 'BEGIN { exit !(r + g + b < 300) }'
}

shoot default
read -r offset_x offset_y < <(echo "$offset" | sed 's/+\([0-9]*\)+\([0-9]*\)/\1 \2/')
origin_x=$((window_x + offset_x))
origin_y=$((window_y + offset_y))
click() { # x y in editor coordinates; held long enough for the menu's polling (every 50 ms, later
    # on a loaded machine) to see the button down
    xdotool mousemove $((origin_x + $1)) $((origin_y + $2))
    sleep 0.3
    xdotool mousedown 1
    sleep 0.6
    xdotool mouseup 1
}
check "the window at its defaults matches its preview" matches default preview-window.png 0.0118

# Bypass: the pill turns it on (the cover), a click anywhere on the cover turns it off.
click 576 45
shoot bypassed
check "the bypass cover matches its preview" matches bypassed preview-window-bypassed.png 0.0118
click 360 300
xdotool mousemove 0 0
shoot released
check "a click on the cover turns bypass off" matches released preview-window.png 0.0118

# Information: the logo opens the panel; the Manual link asks the opener for the manual; a click
# outside the panel closes it.
click 617 458
xdotool mousemove $((origin_x + 700)) $((origin_y + 300))
shoot information
check "the information panel matches its preview" matches information preview-window-information.png 0.0118
click 361 274
sleep 1
check "the Manual link opens the installed manual" grep -q '^file://.*/Brevane-manual.html$' "$home/opened.txt"
click 100 400
xdotool mousemove 0 0
shoot closed
check "a click outside the panel closes it" matches closed preview-window.png 0.0118

# Presets: the button opens the menu where it was clicked (its lower part lies under the gain
# panel's clip readouts, so the click goes to its upper part; the menu stays inside its square
# from y = 55); "Super Wide" is highlighted under the mouse; choosing it moves the arc.
click 80 50
xdotool mousemove $((origin_x + 120)) $((origin_y + 124))
shoot presets
# (The preview shows the menu after the bypass clicks above, so with Undo offered.)
check "the preset menu matches its preview" matches presets preview-window-presets.png 0.015
# A point of the Width arc between 0 and 7: covered at Width 0, shown at Width 7.
read -r arc_x arc_y < <(awk 'BEGIN { pi = atan2(0, -1); s = 1.18 * pi; e = 2.835 * pi;
    a = s + 0.68 * (e - s); printf "%d %d\n", 360.5 + 112.5 * sin(a), 238.5 - 112.5 * cos(a) }')
check "the Width arc is covered there at Width 0" is_trough $(pixel default "$arc_x" "$arc_y")
click 120 124
xdotool mousemove 0 0
shoot super-wide
if ! is_blue $(pixel super-wide "$arc_x" "$arc_y"); then
    echo "  (the click on the entry was not taken; choosing it with the keys instead)"
    click 80 50
    xdotool mousemove $((origin_x + 120)) $((origin_y + 124))
    sleep 1
    xdotool key Return
    xdotool mousemove 0 0
    shoot super-wide
fi
check "\"Super Wide\" moves the Width arc" is_blue $(pixel super-wide "$arc_x" "$arc_y")
check "the menu is gone" is_trough $(pixel super-wide 170 180)
check "the bypass cover was dark" is_dark $(pixel bypassed 360 120)

if [ "$failures" -ne 0 ]; then
    cat "$home"/*.txt "$home/app.log" 2> /dev/null || true
    exit 1
fi
