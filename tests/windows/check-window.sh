#!/usr/bin/env bash
# The Windows windows under Wine on a virtual X display: the standalone Brevane.exe opens its window
# and it matches docs/preview-window.png as closely as the Linux window must (mean absolute
# difference under 3 levels of 255, scripts/compare-window.sh); the CLAP's editor, embedded in a
# window of brevane-host.exe (the CLAP GUI's win32 API), and the VST3's match it likewise.
# Run it inside `flock /tmp/brevane-hosts.lock` (a fixed display number).
# Usage: check-window.sh WINDOWS_BUILD [DISPLAY]
WINDOWS_BUILD=$(cd "$1" && pwd)
LINUX_BUILD=
display=${2:-:47}
root=$(cd "$(dirname "$0")/../.." && pwd)
. "$(dirname "$0")/common.sh"
. "$root/scripts/standalone-on-xvfb.sh"
artefacts="$WINDOWS_BUILD/plugin/Brevane_artefacts/Release"
xvfb_pid=""
start_xvfb "$display"
trap 'kill $xvfb_pid 2> /dev/null; cleanup' EXIT

# Waits for a top-level window named $1 and saves it as $2.
screenshot() {
    local id=""
    for _ in $(seq 1 80); do
        id=$(xwininfo -root -tree 2> /dev/null | grep "\"$1\"" | head -n 1 | awk '{print $1}')
        [ -n "$id" ] && break
        sleep 0.25
    done
    [ -n "$id" ] || { echo "no window \"$1\""; return 1; }
    # The first window may be replaced as the program settles (a fresh prefix's first start).
    sleep 3
    id=$(xwininfo -root -tree 2> /dev/null | grep "\"$1\"" | head -n 1 | awk '{print $1}')
    xwd -silent -id "$id" | convert xwd:- "$2"
    [ -n "${KEEP_SHOTS:-}" ] && cp "$2" "$KEEP_SHOTS/"
    return 0
}
within_preview() { # measurement line of compare-window.sh, or a bare fraction
    awk '{ v = ($1 == "mean_abs_difference") ? $2 : $1; print; exit !(v < 0.0118) }'
}

standalone() {
    wine "$artefacts/Standalone/Brevane.exe" > "$work/standalone.log" 2>&1 &
    local app=$!
    screenshot Brevane "$work/standalone.png"
    local shown=$?
    kill "$app" 2> /dev/null
    wineserver -k 2> /dev/null || true
    [ "$shown" -eq 0 ] &&
        bash "$root/scripts/compare-window.sh" "$work/standalone.png" "$root/docs/preview-window.png" \
            "$work/standalone-editor.png" | within_preview
}
check "the standalone opens its window, which matches its preview as the Linux one does" standalone

in_host() { # plugin path
    wine "$WINDOWS_BUILD/tools/brevane-host.exe" "$(winpath "$1")" --show-editor 12 > "$work/host.log" 2>&1 &
    local host=$!
    screenshot "Brevane host" "$work/host.png"
    local shown=$?
    kill "$host" 2> /dev/null
    wineserver -k 2> /dev/null || true
    [ "$shown" -eq 0 ] || return 1
    # The host's window has no title bar: the editor is all of it, inside a frame of a pixel or two.
    convert "$root/docs/preview-window.png" -resize 720x480\! "$work/preview.png"
    for offset in +0+0 +1+1 +2+2; do
        convert "$work/host.png" -crop "720x480$offset" +repage "$work/host-editor.png"
        (compare -metric MAE "$work/host-editor.png" "$work/preview.png" null: 2>&1 || true) | sed 's/.*(\(.*\)).*/\1/'
        echo
    done | sort -g | within_preview
}
check "the CLAP's editor opens embedded in brevane-host.exe's window and matches the preview" \
    in_host "$artefacts/CLAP/Brevane.clap"
check "the VST3's editor opens in brevane-host.exe's window and matches the preview" \
    in_host "$artefacts/VST3/Brevane.vst3/Contents/x86_64-win/Brevane.vst3"
finish
