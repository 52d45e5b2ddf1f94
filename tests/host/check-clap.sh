#!/usr/bin/env bash
# The CLAP as hosts meet it, against the VST3 of the same build: through brevane-host (a CLAP
# format of our own beside the framework's VST3 host), the output of every setting of a table at
# 44.1, 48 and 96 kHz and several block lengths is the VST3's, sample for sample; the parameters,
# their values and texts are the same (CLAP has no unit field: its texts carry the unit, "0.0 dB"
# where the VST3 shows "0.0" and "dB"); the state round-trips in both.
# Usage: check-clap.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
artefacts="$build/plugin/Brevane_artefacts/Release"
host="$build/tools/brevane-host"
vst3="$artefacts/VST3/Brevane.vst3"
clap="$artefacts/CLAP/Brevane.clap"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work

failures=0
check() { # description, command...
    local what=$1
    shift
    local output
    if output=$("$@" 2>&1); then
        echo "ok: $what"
    else
        echo "FAILED: $what"
        failures=$((failures + 1))
        echo "$output" | tail -5 | sed 's/^/    /'
    fi
}

# Stereo programme-like noise, a little correlated, 1.5 s.
sox -n -r 48000 -b 24 -c 2 "$work/in48000.wav" synth 1.5 pinknoise pinknoise remix 1 1v0.5,2 gain -9
for rate in 44100 96000; do sox "$work/in48000.wav" -r "$rate" "$work/in$rate.wav"; done

settings=(
    "Width=10|Width EQ Switch=Off"
    "Width=15|Width EQ=1.0"
    "Width=-15|Width EQ Switch=Off"
    "Width=7.5|Width EQ=3.7|Output Gain=-4"
    "Width=15|Input Gain=9|Match Loudness=On"
    "Width=12|Bypass=On"
)
same_output() { # rate, block, settings
    local args=()
    IFS='|' read -ra parts <<< "$3"
    for part in "${parts[@]}"; do args+=(--set "$part"); done
    "$host" "$vst3" "$work/in$1.wav" "$work/v.wav" "${args[@]}" --block "$2" > "$work/v.txt" &&
        "$host" "$clap" "$work/in$1.wav" "$work/c.wav" "${args[@]}" --block "$2" > "$work/c.txt" &&
        cmp "$work/v.wav" "$work/c.wav" &&
        diff <(grep -E '^(parameter|set|latency|state_restored) ' "$work/v.txt" | sed 's/ dB//g') \
             <(grep -E '^(parameter|set|latency|state_restored) ' "$work/c.txt" | sed 's/ dB//g')
}
for rate in 44100 48000 96000; do
    for block in 512 64 1000; do
        for setting in "${settings[@]}"; do
            check "$rate Hz, blocks of $block, $setting: the CLAP's output, parameters and state are the VST3's" \
                same_output "$rate" "$block" "$setting"
        done
    done
done

echo "$failures failed"
[ "$failures" -eq 0 ]
