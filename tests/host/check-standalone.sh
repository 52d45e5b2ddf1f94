#!/usr/bin/env bash
# The standalone application as a user starts it: without a display it says so in one line and
# ends with status 1; --help and --version answer on the terminal without a window, and an
# unknown option or argument is refused with the usage and status 2. With a JACK server running
# (the dummy backend) its first start (no settings) plays through JACK itself, not through ALSA's
# device for JACK; chosen in its settings too it plays through JACK (its ports appear), with its
# input live (no muted-input notice; the user's own choice under JACK kept apart from ALSA's), and
# connects none of its ports: only the user does. The
# information panel's manual link of an installed copy (a staged /usr/bin/brevane started from
# PATH) opens the installed manual. With no audio device at all the window and the standard error
# say that none was found, and nothing else is written there (libjack's messages on probing
# for a server are quiet). Usage: check-standalone.sh BUILD_DIR
set -u
build=$(cd "$1" && pwd)
app="$build/plugin/Brevane_artefacts/Release/Standalone/Brevane"
. "$(dirname "$0")/need.sh"
# ALSA's JACK plug-in (libasound2-plugins, on most desktops) is the device for JACK that ALSA lists
# beside the JACK server itself: the first start must not choose it.
need "Xvfb, JACK, ALSA's JACK plug-in, xprop and xdotool" Xvfb jackd jack_lsp xprop xwininfo xdotool \
    "$(find /usr/lib /usr/lib64 -name libasound_module_pcm_jack.so 2> /dev/null | head -n 1 | grep . || echo /usr/lib/alsa-lib/libasound_module_pcm_jack.so)"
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
# Refused before the framework starts (so before the display is looked for, too): a message
# naming the argument, the usage, nothing on the standard output, status 2.
for argument in --bogus -v extra; do
    refusal=$(env -u DISPLAY "$app" "$argument" 2>&1 > /dev/null < /dev/null)
    status=$?
    stdout=$(env -u DISPLAY "$app" "$argument" 2> /dev/null < /dev/null)
    echo "    $argument: status $status, $(echo "$refusal" | head -n 1)"
    verdict "$([ $status -eq 2 ] && [ -z "$stdout" ] && echo "$refusal" | head -n 1 | grep -q -- "'$argument'" \
        && echo "$refusal" | grep -q "^Usage: brevane" && echo yes)" "\"$argument\" is refused with the usage and status 2"
done

. "$(dirname "$0")/../../scripts/lv2-on-jack.sh"
start_lv2_on_jack "$build" brevane-standalone
. "$(dirname "$0")/../../scripts/standalone-on-xvfb.sh"
start_xvfb :97
trap 'kill $jackd_pid $xvfb_pid 2> /dev/null; rm -rf "$work"' EXIT
sleep 1

wait_for_ports() { # the application's four JACK ports, or 10 s
    local _
    for _ in $(seq 1 40); do
        [ "$(timeout 10 jack_lsp 2> /dev/null | grep -c '^Brevane:')" -ge 4 ] && return 0
        sleep 0.25
    done
    return 1
}
window_geometry() { # x y width height of the application's window
    xwininfo -root -tree 2> /dev/null | grep '"Brevane"' | head -n 1 \
        | sed -E 's/.* ([0-9]+)x([0-9]+)\+(-?[0-9]+)\+(-?[0-9]+) .*/\3 \4 \1 \2/'
}
stop_app() { # ends the application started last: one that does not quit on SIGTERM within 10 s fails the check
    kill $pid 2> /dev/null
    for _ in $(seq 1 100); do
        kill -0 $pid 2> /dev/null || break
        sleep 0.1
    done
    if kill -0 $pid 2> /dev/null; then
        kill -9 $pid 2> /dev/null
        verdict "" "the application quits within 10 s of SIGTERM (it had to be killed)"
    fi
    wait $pid 2> /dev/null
}
connections() { # the connections of the application's ports, one "port <-> port" a line (each once)
    timeout 10 jack_lsp -c 2> /dev/null | awk '/^[^ \t]/ { port = $0; next }
        port ~ /^Brevane:/ || $1 ~ /^Brevane:/ { print (port < $1 ? port " <-> " $1 : $1 " <-> " port) }' | sort -u
}

# The first start, with no settings: JACK itself (its ports appear; ALSA's device for JACK would
# show up as a client of another name), nothing connected, the input live.
rm -f "$HOME/.config/Brevane.settings"
"$app" > "$work/first.log" 2>&1 &
pid=$!
wait_for_ports
sleep 1
first_ports=$(timeout 10 jack_lsp 2> /dev/null | grep -c '^Brevane:')
first_clients=$(timeout 10 jack_lsp 2> /dev/null | grep -v -E '^(system|Brevane):' | sort -u | tr '\n' ' ')
first_connections=$(connections)
read -r _ _ _ first_height < <(window_geometry)
stop_app
echo "    first start: $first_ports ports of Brevane; other ports: ${first_clients:-none}; connections: ${first_connections:-none}; window height $first_height"
verdict "$([ "${first_ports:-0}" -ge 4 ] && [ -z "$first_clients" ] && echo yes)" "the first start with a JACK server plays through JACK itself"
verdict "$([ -z "$first_connections" ] && echo yes)" "the first start connects none of its JACK ports"
verdict "$([ "${first_height:-0}" -ge 480 ] && [ "${first_height:-0}" -lt 510 ] && echo yes)" "the first start under JACK has its input live (no notice)"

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
wait_for_ports
sleep 1
ports=$(timeout 10 jack_lsp 2> /dev/null | grep -c '^Brevane:')
jack_connections=$(connections)
# A connection the user makes is the application's input; it connects nothing of its own after it.
timeout 10 jack_connect system:capture_1 Brevane:in_2 2> /dev/null
sleep 1
user_connections=$(connections)
# With JACK the input is live from the start: no muted-input notice above the window (it would
# make the window 30 pixels taller than the editor's 480).
read -r window_x window_y _ height < <(window_geometry)
# The manual link of the information panel, in a copy installed as the package installs it
# (/usr/bin/brevane beside /usr/share/doc/brevane/manual.html) and started by its name on PATH
# from another folder, opens that manual (a stand-in xdg-open first on PATH records the address).
staged="$work/staged"
mkdir -p "$staged/usr/bin" "$staged/usr/share/doc/brevane" "$work/bin" "$work/elsewhere"
cp "$app" "$staged/usr/bin/brevane"
echo '<html></html>' > "$staged/usr/share/doc/brevane/manual.html"
cat > "$work/bin/xdg-open" << EOF
#!/bin/sh
printf '%s\n' "\$1" >> "$work/opened.txt"
EOF
chmod +x "$work/bin/xdg-open"
stop_app
echo "    JACK ports of the application: $ports; connections: ${jack_connections:-none}; after the user's: ${user_connections:-none}; window height $height"
verdict "$([ "${ports:-0}" -ge 4 ] && echo yes)" "plays through JACK (its two inputs and two outputs)"
verdict "$([ -z "$jack_connections" ] && echo yes)" "with JACK chosen, connects none of its ports"
verdict "$([ "$user_connections" = "Brevane:in_2 <-> system:capture_1" ] && echo yes)" "only the user's connection is made"
verdict "$(grep -q 'deviceType="JACK"' "$HOME/.config/Brevane.settings" && echo yes)" "JACK is still chosen after it quits"
verdict "$([ "${height:-0}" -ge 480 ] && [ "${height:-0}" -lt 510 ] && echo yes)" "with JACK the input is not muted (no notice)"

(cd "$work/elsewhere" && PATH="$staged/usr/bin:$work/bin:$PATH" exec brevane > "$work/installed.log" 2>&1) &
pid=$!
wait_for_ports
sleep 2
read -r window_x window_y width height < <(window_geometry)
click() { # x y in the editor's coordinates (its bottom left is the window's, inside a 1-pixel border)
    xdotool mousemove $((window_x + 1 + $1)) $((window_y + height - 481 + $2))
    sleep 0.3
    xdotool mousedown 1
    sleep 0.4
    xdotool mouseup 1
    sleep 1
}
click 617 458 # the logo: the information panel
click 361 274 # its Manual link
sleep 1
stop_app
opened=$(head -n 1 "$work/opened.txt" 2> /dev/null)
echo "    the installed copy's manual link opened: ${opened:-nothing}"
verdict "$([ "$opened" = "file://$staged/usr/share/doc/brevane/manual.html" ] && echo yes)" \
    "the installed standalone's manual link opens the installed manual"
# The user's own choice under JACK, kept apart from ALSA's: muted, it starts muted, with the notice.
sed -i 's#</PROPERTIES>#  <VALUE name="shouldMuteInputJack" val="1"/>\n</PROPERTIES>#' "$HOME/.config/Brevane.settings"
"$app" > "$work/jack-muted.log" 2>&1 &
pid=$!
for _ in $(seq 1 40); do
    [ "$(timeout 10 jack_lsp 2> /dev/null | grep -c '^Brevane:')" -ge 4 ] && break
    sleep 0.25
done
sleep 1
muted_height=$(xwininfo -root -tree 2> /dev/null | grep '"Brevane"' | head -n 1 | sed -E 's/.* ([0-9]+)x([0-9]+)[+-].*/\2/')
stop_app
echo "    window height with the input muted by the user: $muted_height"
verdict "$([ "${muted_height:-0}" -ge "$((height + 30))" ] && echo yes)" "a user's mute under JACK is kept, with its notice"

# No device: no JACK server, and no sound card on this machine.
kill $jackd_pid
wait $jackd_pid 2> /dev/null
if [ ! -e /proc/asound/cards ] || grep -q "no soundcards" /proc/asound/cards; then
    # The input's mute is off (as a user who unticked it under ALSA keeps it), so a notice above
    # the window (30 pixels) can only be the one that no device was found.
    printf '<?xml version="1.0" encoding="UTF-8"?>\n<PROPERTIES>\n  <VALUE name="shouldMuteInput" val="0"/>\n</PROPERTIES>\n' \
        > "$HOME/.config/Brevane.settings"
    "$app" > "$work/none.log" 2>&1 &
    pid=$!
    sleep 4
    read -r _ _ _ none_height < <(window_geometry)
    stop_app
    sed 's/^/    /' "$work/none.log" | grep -i "device" | head -n 1
    echo "    window height without a device: $none_height; lines on the standard error: $(wc -l < "$work/none.log")"
    verdict "$(grep -q "no audio device was found" "$work/none.log" && echo yes)" "with no audio device: says none was found"
    verdict "$([ "${none_height:-0}" -ge $((height + 30)) ] && echo yes)" "with no audio device: the window says so (its notice)"
    verdict "$([ "$(grep -c -v "no audio device was found" "$work/none.log")" -eq 0 ] && echo yes)" \
        "with no audio device: nothing else on the standard error (libjack's probes are quiet)"
else
    echo "not run: the no-device case (this machine has a sound card)"
    skipped_parts+=("the no-device case")
fi
finish_check
