#!/usr/bin/env bash
# The standalone application as a user starts it: without a display it says so in one line and
# ends with status 1; on a JACK server (the dummy backend) chosen in its settings it plays through
# JACK (its ports appear), with its input live (no muted-input notice; the user's own choice under
# JACK kept apart from ALSA's), and still has JACK chosen after it quits; with no audio device at
# all it says that none was found; --help and --version answer on the terminal without a window. Usage: check-standalone.sh BUILD_DIR
set -u
build=$(cd "$1" && pwd)
app="$build/plugin/Brevane_artefacts/Release/Standalone/Brevane"
for tool in Xvfb jackd jack_lsp xprop; do
    command -v "$tool" > /dev/null || { echo "skipped: $tool is not installed"; exit 0; }
done
failures=0
verdict() { # ok?, description
    if [ "$1" = yes ]; then echo "ok: $2"; else echo "FAILED: $2"; failures=$((failures + 1)); fi
}

message=$(env -u DISPLAY "$app" 2>&1 < /dev/null)
status=$?
echo "    $message"
verdict "$([ $status -eq 1 ] && echo "$message" | grep -q "needs a display" && echo yes)" \
    "without a display: one line and status 1 (was a crash)"

usage=$(env -u DISPLAY "$app" --help 2>&1 < /dev/null)
status=$?
verdict "$([ $status -eq 0 ] && echo "$usage" | grep -q "^Usage: brevane" && echo yes)" "--help prints its usage without a display or window"
version=$(env -u DISPLAY "$app" --version 2>&1 < /dev/null)
verdict "$([ "$version" = "brevane 1.0.0" ] && echo yes)" "--version prints \"$version\""
for option in --bogus -v; do
    said=$(env -u DISPLAY "$app" "$option" 2>&1 < /dev/null)
    status=$?
    verdict "$([ $status -eq 2 ] && echo "$said" | grep -q "unknown option '$option'" && echo yes)" \
        "$option is refused as an unknown option (status $status: $said)"
done

. "$(dirname "$0")/../../scripts/lv2-on-jack.sh"
start_lv2_on_jack "$build" brevane-standalone
. "$(dirname "$0")/../../scripts/standalone-on-xvfb.sh"
start_xvfb :97
trap 'kill $jackd_pid $xvfb_pid 2> /dev/null; rm -rf "$work"' EXIT
sleep 1

# JACK chosen in the settings the application keeps (~/.config/Brevane.settings).
mkdir -p "$HOME/.config"
cat > "$HOME/.config/Brevane.settings" << 'XML'
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="audioSetup">
    <DEVICESETUP deviceType="JACK" audioOutputDeviceName="Auto-connect ON" audioInputDeviceName="Auto-connect ON"/>
  </VALUE>
</PROPERTIES>
XML
"$app" > "$work/jack.log" 2>&1 &
pid=$!
ports=""
for _ in $(seq 1 40); do
    ports=$(jack_lsp 2> /dev/null | grep -c '^Brevane:')
    [ "$ports" -ge 4 ] && break
    sleep 0.25
done
# With JACK the input is live from the start: no muted-input notice above the window (it would
# make the window 30 pixels taller than the editor's 480).
height=$(xwininfo -root -tree 2> /dev/null | grep '"Brevane"' | head -n 1 | sed -E 's/.* ([0-9]+)x([0-9]+)[+-].*/\2/')
kill $pid
wait $pid 2> /dev/null
echo "    JACK ports of the application: $ports; window height $height"
verdict "$([ "${ports:-0}" -ge 4 ] && echo yes)" "plays through JACK (its two inputs and two outputs)"
verdict "$(grep -q 'deviceType="JACK"' "$HOME/.config/Brevane.settings" && echo yes)" "JACK is still chosen after it quits"
verdict "$([ "${height:-0}" -ge 480 ] && [ "${height:-0}" -lt 510 ] && echo yes)" "with JACK the input is not muted (no notice)"
# The user's own choice under JACK, kept apart from ALSA's: muted, it starts muted, with the notice.
sed -i 's#</PROPERTIES>#  <VALUE name="shouldMuteInputJack" val="1"/>\n</PROPERTIES>#' "$HOME/.config/Brevane.settings"
"$app" > "$work/jack-muted.log" 2>&1 &
pid=$!
for _ in $(seq 1 40); do
    [ "$(jack_lsp 2> /dev/null | grep -c '^Brevane:')" -ge 4 ] && break
    sleep 0.25
done
sleep 1
muted_height=$(xwininfo -root -tree 2> /dev/null | grep '"Brevane"' | head -n 1 | sed -E 's/.* ([0-9]+)x([0-9]+)[+-].*/\2/')
kill $pid
wait $pid 2> /dev/null
echo "    window height with the input muted by the user: $muted_height"
verdict "$([ "${muted_height:-0}" -ge "$((height + 30))" ] && echo yes)" "a user's mute under JACK is kept, with its notice"

# No device: no JACK server, and no sound card on this machine.
kill $jackd_pid
wait $jackd_pid 2> /dev/null
if [ ! -e /proc/asound/cards ] || grep -q "no soundcards" /proc/asound/cards; then
    rm -f "$HOME/.config/Brevane.settings"
    "$app" > "$work/none.log" 2>&1 &
    pid=$!
    sleep 4
    kill $pid
    wait $pid 2> /dev/null
    sed 's/^/    /' "$work/none.log" | grep -i "device" | head -n 1
    verdict "$(grep -q "no audio device was found" "$work/none.log" && echo yes)" "with no audio device: says none was found"
else
    echo "skipped: this machine has a sound card (no-device case)"
fi
echo "$failures failed"
[ "$failures" -eq 0 ]
