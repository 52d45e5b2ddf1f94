#!/usr/bin/env bash
# The LV2 in Ardour without its GUI (the installed Ardour's luasession, 7 or 8, scripts in ardour/): Ardour's controls
# show the plug-in's values after insertion, and automation passes that touch nothing (Touch,
# Latch, Write), a preset from Ardour's menu, a reopened session and values the plug-in's own
# state set (as its editor does) leave the sound as set, and a session saved with 1.0.0's LV2
# reopens as it was: each export equals brevane-render's render at those settings, sample for
# sample. The VST3's factory preset from the same menu
# loads without a hang and sounds as rendered. Usage: check-ardour.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
. "$here/need.sh"
ardour=$(ardour_lib)
luasession=${ardour:-/usr/lib/ardour}/luasession
need "Ardour (its luasession)" "$luasession"
series=${ardour#/usr/lib/}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home/.lv2" "$work/home/.vst3/presets/Kestrune"
cp -r "$build/plugin/Brevane_artefacts/Release/LV2/Brevane.lv2" "$work/home/.lv2/"
cp -r "$build/plugin/Brevane_artefacts/Release/VST3/Brevane.vst3" "$work/home/.vst3/"
cp -r "$build/plugin/Brevane_artefacts/Release/VST3-presets/Kestrune/Brevane" "$work/home/.vst3/presets/Kestrune/"
export HOME="$work/home" LV2_PATH="$work/home/.lv2"
export LD_LIBRARY_PATH="$ardour" ARDOUR_DATA_PATH="$here/ardour:/usr/share/$series" \
    ARDOUR_CONFIG_PATH="/etc/$series" ARDOUR_DLL_PATH="$ardour"
ardour() { "$luasession" "$@" 2>&1 | grep -E '^(VALUES|LANE|DONE|SESSION|placed)|rror|assert' || true; }

"$build/tools/brevane-demo-clip" "$work/clip16.wav" > /dev/null
/usr/bin/python3 -c "import soundfile as sf, sys; d, r = sf.read(sys.argv[1], dtype='float32'); sf.write(sys.argv[2], d, r, subtype='FLOAT')" \
    "$work/clip16.wav" "$work/clip.wav"
SESS_DIR="$work/base" SESS_NAME=base ardour "$here/ardour/session.lua" > "$work/base.log"
/usr/bin/python3 "$here/ardour/place-audio.py" "$work/base" base "$work/clip.wav" >> "$work/base.log"
grep -q "placed" "$work/base.log" || { cat "$work/base.log"; exit 1; }

failures=0
check() { # description, command...
    local what=$1
    shift
    if "$@"; then echo "ok: $what"; else echo "FAILED: $what"; failures=$((failures + 1)); fi
}
run() { # name, then VAR=value settings for case.lua; the session is a fresh copy unless READ is set
    local name=$1
    shift
    # Ardour 7.3 itself aborts in about one run in four ("double free or corruption" as it frees
    # its export objects; with no plug-in anywhere as well): a run that got as far as its export
    # counts, and one that Ardour ended by a signal before that is run again, up to three times.
    local attempt status
    for attempt in 1 2 3; do
        if ! printf '%s\n' "$@" | grep -q '^READ='; then rm -rf "$work/s" && cp -a "$work/base" "$work/s"; fi
        status=0
        # A run that hangs (Ardour 7.3 deadlocked loading a VST3 preset) fails instead of
        # holding the test command.
        env SESS_DIR="$work/s" SESS_NAME=base KIND=LV2 "$@" timeout -k 10 300 "$luasession" "$here/ardour/case.lua" \
            > "$work/$name.log" 2>&1 || status=$?
        if [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
            echo "    (Ardour did not finish within 300 s)"
            return 1
        fi
        grep -E '^(VALUES|LANE)' "$work/$name.log" | sed 's/^/    /'
        grep -q '^DONE' "$work/$name.log" && return 0
        if grep -q '^EXPORTED' "$work/$name.log"; then
            echo "    (Ardour ended with status $status after the export)"
            return 0
        fi
        [ "$status" -gt 128 ] || return 1
        echo "    (Ardour ended with status $status before the run was done; again)"
    done
    return 1
}
identical() { # a.wav b.wav
    /usr/bin/python3 -c "
import soundfile as sf, sys, numpy as np
a, _ = sf.read(sys.argv[1], dtype='float32'); b, _ = sf.read(sys.argv[2], dtype='float32')
same = a.shape == b.shape and np.array_equal(a, b)
print('    ' + ('identical' if same else 'differs: largest difference %.3g' % (np.abs(a - b).max() if a.shape == b.shape else -1)))
sys.exit(0 if same else 1)" "$1" "$2"
}
render() { # out.wav, settings...
    local out=$1
    shift
    "$build/tools/brevane-render" "$work/clip.wav" "$out" "$@" > /dev/null
}

check "insertion: Ardour's controls hold the plug-in's values" run insert
check "  all eight" grep -q "^VALUES after_load: Input_Gain=0 Output_Gain=0 Width=0 Width_EQ=3 Width_EQ_Switch=1 IO_Link_Switch=0 Match_Loudness=0" "$work/insert.log"

render "$work/ref-w10-eq2.wav" --width 10 --width-eq 2
for pass in "Touch|Width EQ" "Latch|Width EQ Switch" "Write|Width"; do
    mode=${pass%%|*} control=${pass#*|}
    check "$mode pass on the untouched $control lane" run "$mode" SET="Width=10;Width EQ=2" PASS="$mode" PASSCTL="$control" ROLL=2 OUT="$work/$mode.wav"
    check "  export equals the render at Width 10, Width EQ 2" identical "$work/$mode.wav" "$work/ref-w10-eq2.wav"
done

render "$work/ref-super.wav" --preset "Super Wide"
check "\"Super Wide\" from Ardour's preset menu" run preset PRESET="Super Wide" OUT="$work/preset.wav"
check "  Ardour's controls show it" grep -q "^VALUES after_set: .* Width=7 " "$work/preset.log"
check "  export equals the render of the preset" identical "$work/preset.wav" "$work/ref-super.wav"

# The VST3's factory preset from Ardour's preset interface: Ardour holds a lock around the
# component's state load, and a synchronous restart request from inside it waited on that lock
# for ever. Ardour finds a VST3 once its scanner has indexed it.
"$ardour/ardour-vst3-scanner" "$work/home/.vst3/Brevane.vst3" > "$work/scan.log" 2>&1 || true
check "VST3 \"Super Wide\" from Ardour's preset menu (no hang)" run vst3-preset KIND=VST3 PRESET="Super Wide" OUT="$work/vst3-preset.wav"
check "  Ardour's controls show it" grep -q "^VALUES after_set: .* Width=7 " "$work/vst3-preset.log"
check "  export equals the render of the preset" identical "$work/vst3-preset.wav" "$work/ref-super.wav"

render "$work/ref-w10.wav" --width 10
check "a session saved with Width 10" run save SET="Width=10" SAVE=1
check "reopened, then a Touch pass on Width" run reopen READ=1 PASS=Touch PASSCTL=Width ROLL=2 OUT="$work/reopen.wav"
check "  export equals the render at Width 10" identical "$work/reopen.wav" "$work/ref-w10.wav"

# A session saved with 1.0.0's LV2 (the framework's wrapper; tests/data/lv2-today/ardour, its
# audio made again here as place-audio.py lays it out): Ardour restores the plug-in's ports and
# state, its controls show the saved values and the export is the render at them.
rm -rf "$work/s" && mkdir -p "$work/s/interchange/base/audiofiles"
cp -r "$here/../data/lv2-today/ardour/." "$work/s/"
/usr/bin/python3 -c "
import soundfile as sf, sys
d, r = sf.read(sys.argv[1], dtype='float32')
for c, tag in ((0, 'L'), (1, 'R')):
    sf.write(sys.argv[2] + '/clip_' + tag + '.wav', d[:, c], r, subtype='FLOAT')" "$work/clip.wav" "$work/s/interchange/base/audiofiles"
render "$work/ref-today.wav" --input-gain -3.5 --output-gain 2.25 --width 8.5 --width-eq 2.5 --eq off
check "a session saved with 1.0.0's LV2 reopens" run today READ=1 OUT="$work/today.wav"
check "  Ardour's controls show its values" \
    grep -q "^VALUES after_load: Input_Gain=-3.5 Output_Gain=2.25 Width=8.5 Width_EQ=2.5 Width_EQ_Switch=0 IO_Link_Switch=0 Match_Loudness=0" "$work/today.log"
check "  export equals the render at those values" identical "$work/today.wav" "$work/ref-today.wav"

echo "$failures failed"
[ "$failures" -eq 0 ]
