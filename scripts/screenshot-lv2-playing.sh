#!/usr/bin/env bash
# Saves a screenshot of the LV2's window in jalv.gtk3 while the demo clip plays through it (a JACK
# dummy server on a virtual display): the meters, the goniometer and the correlation meter with
# audio flowing. Extra arguments are jalv control settings (e.g. brevane_Width=10); CLICK="X Y"
# clicks that point of the window first (e.g. "283 412", the Mono check).
# Usage: screenshot-lv2-playing.sh BUILD_DIR OUT.png [SYMBOL=VALUE]...
set -euo pipefail
build=$(cd "$1" && pwd)
out=$2
shift 2
uri="https://kestrune.example/plugins/brevane"
. "$(dirname "$0")/lv2-on-jack.sh"
start_lv2_on_jack "$build" brevane-shot
Xvfb :95 -screen 0 1280x1024x24 -noreset > /dev/null 2>&1 &
xvfb=$!
jalv_pid=""
trap 'kill $jalv_pid $jackd_pid $xvfb 2> /dev/null; rm -rf "$work"' EXIT
sleep 1
export DISPLAY=:95
xprop -root -f WM_PROTOCOLS 32a -set WM_PROTOCOLS WM_DELETE_WINDOW
sleep 1
controls=()
for c in "$@"; do controls+=(-c "$c"); done
jalv.gtk3 -n brev_shot "${controls[@]}" "$uri" > "$work/jalv.log" 2>&1 &
jalv_pid=$!
"$build/tools/brevane-demo-clip" "$work/clip.wav" > /dev/null
sox -q "$work/clip.wav" "$work/clip.wav" "$work/clip.wav" "$work/long.wav"
for _ in $(seq 1 50); do jack_lsp | grep -qx "brev_shot:audio_in_2" && break; sleep 0.1; done
jack-play "$work/long.wav" > /dev/null 2>&1 &
player=$!
for _ in $(seq 1 50); do jack_lsp | grep -qx "jack-play-$player:out_2" && break; sleep 0.1; done
jack_connect "jack-play-$player:out_1" brev_shot:audio_in_1
jack_connect "jack-play-$player:out_2" brev_shot:audio_in_2
sleep 4
top=$(xwininfo -root -tree | grep '"Brevane": ("jalv.gtk3"' | awk '{print $1}')
if [ -n "${CLICK:-}" ]; then
    read -r cx cy <<< "$CLICK"
    xdotool mousemove --window "$top" "$cx" "$cy" click 1
    sleep 1
fi
xdotool mousemove 1200 1000
sleep 0.5
xwd -silent -id "$top" | convert xwd:- "$out"
kill $player 2> /dev/null || true
echo "saved $out"
