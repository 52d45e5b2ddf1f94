#!/usr/bin/env bash
# brevane-host.exe under Wine: the Windows VST3 (found by the DLL inside the bundle, as the
# framework's Windows host finds it) and the Windows CLAP give the Linux VST3's output sample for
# sample over a table of settings, rates and block lengths, with the same parameters and state
# round trip; a crafted state changes nothing; blocks longer than prepared give the same samples;
# damaged states neither crash nor hang the worker processes. The allocation probe has no Windows
# form: its check must say it skipped (the Linux check covers the shared code).
# Usage: check-host.sh LINUX_BUILD WINDOWS_BUILD
LINUX_BUILD=$(cd "$1" && pwd)
WINDOWS_BUILD=$(cd "$2" && pwd)
. "$(dirname "$0")/common.sh"
linux_host="$LINUX_BUILD/tools/brevane-host"
linux_vst3="$LINUX_BUILD/plugin/Brevane_artefacts/Release/VST3/Brevane.vst3"
host="$WINDOWS_BUILD/tools/brevane-host.exe"
artefacts="$WINDOWS_BUILD/plugin/Brevane_artefacts/Release"
vst3=$(winpath "$artefacts/VST3/Brevane.vst3/Contents/x86_64-win/Brevane.vst3")
clap=$(winpath "$artefacts/CLAP/Brevane.clap")

sox -n -r 48000 -b 24 -c 2 "$work/in48000.wav" synth 1.2 pinknoise pinknoise remix 1 1v0.5,2 gain -9
for rate in 44100 96000; do sox "$work/in48000.wav" -r "$rate" "$work/in$rate.wav"; done

settings=(
    "Width=10|Width EQ Switch=Off"
    "Width=-15|Width EQ Switch=Off"
    "Width=7.5|Width EQ=3.7|Output Gain=-4"
    "Width=15|Input Gain=9|Match Loudness=On"
    "Width=12|Bypass=On"
)
facts() { grep -E '^(parameter|set|latency|state_restored) ' "$1" | sed 's/ dB//g'; }
same_as_linux() { # rate, block, settings
    local args=()
    IFS='|' read -ra parts <<< "$3"
    for part in "${parts[@]}"; do args+=(--set "$part"); done
    "$linux_host" "$linux_vst3" "$work/in$1.wav" "$work/l.wav" "${args[@]}" --block "$2" > "$work/l.txt"
    wine "$host" "$vst3" "$(winpath "$work/in$1.wav")" "$(winpath "$work/v.wav")" "${args[@]}" --block "$2" > "$work/v.txt"
    wine "$host" "$clap" "$(winpath "$work/in$1.wav")" "$(winpath "$work/c.wav")" "${args[@]}" --block "$2" > "$work/c.txt"
    cmp "$work/l.wav" "$work/v.wav" && cmp "$work/l.wav" "$work/c.wav" &&
        diff <(facts "$work/l.txt") <(facts "$work/v.txt" | tr -d '\r') &&
        grep -q '^state_restored 8 of 8' "$work/c.txt"
}
# Every setting at 48 kHz in the usual and in short blocks; three of them at the other rates.
cases=()
for setting in "${settings[@]}"; do cases+=("48000 512 $setting" "48000 64 $setting"); done
for rate in 44100 96000; do
    for setting in "${settings[@]:0:3}"; do cases+=("$rate 1000 $setting"); done
done
for case in "${cases[@]}"; do
    read -r rate block setting <<< "$case"
    check "$rate Hz, blocks of $block, $setting: the Windows VST3 and CLAP give the Linux VST3's output and state" \
        same_as_linux "$rate" "$block" "$setting"
done
# (The crafted state is one of the VST3 host blob's framework trailer.)
check "vst3: a crafted state changes nothing" wine "$host" "$vst3" --crafted-state
for plugin in "$vst3" "$clap"; do
    name=${plugin##*.}
    check "$name: blocks longer than prepared give the same samples" wine "$host" "$plugin" --long-blocks
    check "$name: damaged states neither crash nor hang (worker processes)" wine "$host" "$plugin" --fuzz-state 7 40
done
skipped_probe() {
    local status=0
    wine "$host" "$vst3" --audio-thread > "$work/probe.txt" 2>&1 || status=$?
    [ "$status" -eq 77 ] && grep -q '^skipped ' "$work/probe.txt"
}
check "the allocation probe says it is skipped on Windows (status 77), not passed" skipped_probe
finish
