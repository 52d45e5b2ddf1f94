#!/usr/bin/env bash
# Loads the built VST3 and LV2 bundles in real hosts: lilv's lv2ls (the bundle is listed and its
# Turtle describes the eight parameters) and brevane-host, a host on JUCE's own hosting classes
# (loads each format, sets parameters, processes a file, checks the bypass and the state round
# trip). Usage: check-hosts.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
artefacts="$build/plugin/Brevane_artefacts/Release"
uri="https://kestrune.example/plugins/brevane"
. "$(dirname "$0")/need.sh"
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
mkdir -p "$home/.lv2" "$home/.vst3"
cp -r "$artefacts/LV2/Brevane.lv2" "$home/.lv2/"
cp -r "$artefacts/VST3/Brevane.vst3" "$home/.vst3/"
mkdir -p "$home/.vst3/presets/Kestrune"
cp -r "$artefacts/VST3-presets/Kestrune/Brevane" "$home/.vst3/presets/Kestrune/"
"$build/tools/brevane-demo-clip" "$home/clip.wav"

failures=0
check() { # description, command...
    local what=$1
    shift
    if "$@"; then echo "ok: $what"; else echo "FAILED: $what"; failures=$((failures + 1)); fi
}

# lilv sees the bundle, and the Turtle carries each parameter with its label, range and default.
if have "lilv's lv2ls and lv2info" lv2ls lv2info; then
    check "lv2ls lists $uri" bash -c "LV2_PATH='$home/.lv2' lv2ls | grep -qx '$uri'"
    check "lv2info describes the plug-in" bash -c "LV2_PATH='$home/.lv2' lv2info '$uri' | grep -q 'Name:.*Brevane'"
    # With the LV2 specifications on the path, lilv knows the plug-in classes.
    check "lv2info files it as a spatial plug-in" bash -c \
        "LV2_PATH='$home/.lv2:/usr/lib/lv2' lv2info '$uri' | grep -q 'Class:.*Spatial Plugin'"
    check "lv2info lists the five factory presets by name" bash -c \
        "[ \"\$(LV2_PATH='$home/.lv2' lv2info '$uri' | sed -n '/Presets:/,/^$/p' | sed 1d | awk 'NF' |
           sed 's/^[[:space:]]*//' | sort | tr '\n' '|')\" = 'Default|Extremely Wide|Magically Wide|More Color|Super Wide|' ]"
fi
ttl="$home/.lv2/Brevane.lv2/dsp.ttl"
# Every parameter is a control port with its range and default ("Bypass" is the host's
# "enabled" port, inverted); no parameter is a property any more.
while IFS='|' read -r symbol label minimum maximum default; do
    check "Turtle port $symbol \"$label\" ($minimum .. $maximum, default $default)" \
        bash -c "grep -A4 'lv2:symbol \"$symbol\" ;' '$ttl' | tr -d '\n' |
                 grep -Eq 'lv2:name \"$label\" ;\s*lv2:default $default ;\s*lv2:minimum $minimum ;\s*lv2:maximum $maximum\s*;'"
done << 'TABLE'
input_gain|Input Gain|-20|20|0
output_gain|Output Gain|-20|20|0
width|Width|-15|15|0
width_eq|Width EQ|1|4|3
width_eq_switch|Width EQ Switch|0|1|1
io_link_switch|IO Link Switch|0|1|0
match_loudness|Match Loudness|0|1|0
enabled|Enabled|0.0|1.0|1.0
TABLE
check "the gains' ports are in dB" bash -c "[ \$(grep -A7 'lv2:symbol \"[a-z]*_gain\"' '$ttl' | grep -c 'units:unit units:db') -eq 2 ]"
check "the switches' ports are toggles" bash -c "[ \$(grep -A7 'lv2:symbol \"[a-z_]*\(switch\|loudness\)\"' '$ttl' | grep -c 'lv2:portProperty lv2:toggled') -eq 3 ]"
check "the Turtle declares no parameter properties" bash -c "! grep -q 'a lv2:Parameter\|patch:writable' '$ttl'"

# Both formats in the JUCE-based host.
run_host() { # plugin, output, settings...
    local plugin=$1 out=$2
    shift 2
    HOME="$home" "$build/tools/brevane-host" "$plugin" "$home/clip.wav" "$home/$out" "$@" > "$home/$out.txt" 2>&1
}
for format in VST3 LV2; do
    if [ "$format" = VST3 ]; then plugin="$home/.vst3/Brevane.vst3"; else plugin="$uri"; fi
    check "$format loads, processes and round-trips its state" run_host "$plugin" "$format-wide.wav" --set Width=15
    report="$home/$format-wide.wav.txt"
    for name in "Input Gain" "Output Gain" "Width" "Width EQ" "Width EQ Switch" "IO Link Switch" "Bypass"; do
        check "$format lists '$name'" grep -q "^parameter $name = " "$report"
    done
    check "$format output is finite" grep -qx "finite yes" "$report"
    if [ "$format" = VST3 ]; then
        # "Bypass" is the host's bypass: one parameter, not a second one of the wrapper's.
        check "VST3 shows exactly eight parameters" grep -qx "parameters 8" "$report"
    fi
    check "$format reports the latency" grep -Eq "^latency [1-9]" "$report"
    check "$format state restores every parameter" grep -Eq "^state_restored ([0-9]+) of \1$" "$report"
    # JUCE's LV2 host reads a typed value as a number unless the parameter is an enumeration.
    if [ "$format" = VST3 ]; then on=On; else on=1; fi
    check "$format 'Bypass' on passes the input through, in time" run_host "$plugin" "$format-bypass.wav" --set Bypass=$on
    check "$format bypassed output equals the input" grep -qx "residual_db -999" "$home/$format-bypass.wav.txt"
done

# The LV2 latency port holds the chain's latency from the moment it is connected, not only after
# the first run (44, 40 and 13 samples at 44.1, 48 and 96 kHz), for every one of 300 instances
# made at mixed rates (each instance's own, whatever was made before it).
for pair in 44100:44 48000:40 96000:13; do
    check "LV2 latency port reads ${pair#*:} at ${pair%:*} Hz before the first run" bash -c \
        "'$build/tests/brevane-lv2-probe' '$home/.lv2/Brevane.lv2/libBrevane.so' ${pair%:*} |
         grep -qx 'latency_before_run ${pair#*:}'"
done
check "LV2 latency port right for 300 instances made at mixed rates" \
    "$build/tests/brevane-lv2-probe" "$home/.lv2/Brevane.lv2/libBrevane.so" 48000 --latency-order

# The factory presets as a host's preset menu gives them: the LV2 presets by label, the VST3 preset
# files; each leaves the editor table's values (FactoryPresets.h).
while IFS='|' read -r name input output width eq eqswitch link; do
    for format in VST3 LV2; do
        if [ "$format" = VST3 ]; then
            plugin="$home/.vst3/Brevane.vst3"
            preset="$home/.vst3/presets/Kestrune/Brevane/$name.vstpreset"
        else
            plugin="$uri"
            preset="$name"
        fi
        report="$home/$format-preset-$name.txt"
        check "$format preset '$name' chosen as a host does" bash -c "HOME='$home' '$build/tools/brevane-host' \
            '$plugin' '$home/clip.wav' '$home/preset.wav' --preset '$preset' > '$report' 2>&1"
        # JUCE's LV2 host shows plain numbers (it reads no text from the plug-in).
        for expected in "Input Gain = $input" "Output Gain = $output" "Width = $width" "Width EQ = $eq" \
            "Width EQ Switch = $eqswitch" "IO Link Switch = $link"; do
            name_part=${expected%% = *}
            value=${expected#* = }
            check "$format preset '$name': $expected" bash -c \
                "grep -E '^preset_parameter $name_part = ' '$report' | head -1 |
                 awk -F' = ' '{ v = \$2; sub(/ .*/, \"\", v); if (v == \"On\") v = 1; if (v == \"Off\") v = 0;
                               exit !(v + 0 == $value + 0) }'"
        done
    done
done << 'TABLE'
Default|0|0|0|3|1|0
Magically Wide|0|0|3|3|1|0
Super Wide|0|0|7|3|1|0
Extremely Wide|0|-0.5|11|3|0|0
More Color|7|-7|0|3|1|1
TABLE

# Damaged projects: every single-bit flip and truncation of the saved VST3 component state, and
# random multi-bit flips, each restored in a child process of its own; none may crash, hang or
# leave a parameter or the audio non-finite. (An LV2 host keeps the state in its own Turtle
# document, which the host's parser reads before the plug-in sees anything.)
check "VST3 survives damaged saved states" bash -c \
    "HOME='$home' '$build/tools/brevane-host' '$home/.vst3/Brevane.vst3' --fuzz-state 7 ${FUZZ_CASES:-2000} > '$home/VST3-fuzz.txt' 2>&1"

# A state whose framework trailer claims more private data than the state holds changes nothing
# (the wrapper's size arithmetic wrapped around and read past the data).
check "VST3 ignores a state whose trailer claims more than it holds" bash -c \
    "HOME='$home' '$build/tools/brevane-host' '$home/.vst3/Brevane.vst3' --crafted-state > '$home/VST3-crafted.txt' 2>&1"

# Ardour's VST3 scanner (where Ardour is installed) finds and indexes the VST3. It loads only
# plug-ins built for this machine's processor: a cross-built bundle (build-arm64) is not offered
# to it, which the same check of the machine's own build covers.
ardour=$(ardour_lib)
scanner=${ardour:-/usr/lib/ardour}/ardour-vst3-scanner
if [ ! -d "$artefacts/VST3/Brevane.vst3/Contents/$(uname -m)-linux" ]; then
    echo "not run: Ardour's scanner on a VST3 built for another processor"
elif have "Ardour's VST3 scanner" "$scanner"; then
    check "Ardour's scanner indexes the VST3" bash -c "HOME='$home' LD_LIBRARY_PATH='$ardour' '$scanner' -v \
        '$home/.vst3/Brevane.vst3' 2>&1 | grep -q 'name=\"Brevane\" vendor=\"Kestrune\".*version=\"1.0.0\".*n_inputs=\"2\" n_outputs=\"2\".*n_midi_inputs=\"0\" n_midi_outputs=\"0\"'"
fi

# The standalone application starts under a virtual display and shows its window, which looks
# like the window preview composed from the pictures (mean absolute difference under 3 levels of
# 255; the preview's meters show a level, the window's are empty).
if have "the standalone window under Xvfb" Xvfb xwd; then
    scripts=$(dirname "$0")/../../scripts
    check "the standalone application shows its window" \
        timeout 120 bash "$scripts/screenshot-standalone.sh" "$build" "$home/standalone.png"
    check "the window matches its preview" bash -c "bash '$scripts/compare-window.sh' '$home/standalone.png' \
        '$scripts/../docs/preview-window.png' '$home/editor.png' | tee '$home/compare.txt' |
        awk '{ exit !(\$2 < 0.0118) }'"
fi

if [ "$failures" -ne 0 ]; then
    for f in "$home"/*.txt; do echo "== $f"; cat "$f"; done
    exit 1
fi
finish_check
