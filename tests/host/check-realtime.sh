#!/usr/bin/env bash
# What the built plug-ins do around the processor, through each format's wrapper, as a host meets
# it (brevane-host): blocks longer than the prepared size give the samples of a render in prepared
# blocks; no allocation on the audio thread at steady state with Width automated every block, with
# and without the editor open; the heap holds no more after 100 instances than after 10 (the LV2
# in a bare host of our own, brevane-lv2-probe).
# Usage: check-realtime.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
artefacts="$build/plugin/Brevane_artefacts/Release"
host="$build/tools/brevane-host"
uri="https://kestrune.example/plugins/brevane"
home=$(mktemp -d)
xvfb_pid=""
cleanup() {
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2> /dev/null || true
    rm -rf "$home"
}
trap cleanup EXIT
mkdir -p "$home/.lv2"
cp -r "$artefacts/LV2/Brevane.lv2" "$home/.lv2/"
vst3="$artefacts/VST3/Brevane.vst3"
clap="$artefacts/CLAP/Brevane.clap"

# A virtual display for the editor, with the window-manager atoms JUCE asks for.
display=":$((200 + RANDOM % 300))"
. "$(dirname "$0")/../../scripts/standalone-on-xvfb.sh"
start_xvfb "$display"
export HOME=$home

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
    fi
    echo "$output" | grep -v '^$' | sed 's/^/    /'
}

for plugin in "$vst3" "$uri" "$clap"; do
    format=$([ "$plugin" = "$vst3" ] && echo VST3 || ([ "$plugin" = "$clap" ] && echo CLAP || echo LV2))
    check "$format: blocks longer than prepared, and odd lengths, give the samples of prepared blocks" \
        "$host" "$plugin" --long-blocks
    check "$format: no allocation on the audio thread, Width automated every block" \
        "$host" "$plugin" --audio-thread
    check "$format: no allocation and no lock beyond the wrapper's own on the audio thread, Width automated, editor open" \
        "$host" "$plugin" --audio-thread --editor
done
check "VST3: no heap growth from the 10th to the 100th instance" "$host" "$vst3" --lifecycle 100
check "CLAP: no heap growth from the 10th to the 100th instance" "$host" "$clap" --lifecycle 100
# For the LV2, a bare host of our own: JUCE's LV2 host leaks the scale points it reads from the
# Turtle for each instance (lilv_port_get_scale_points, never freed), which would be counted here.
check "LV2: no heap growth from the 10th to the 100th instance" \
    "$build/tests/brevane-lv2-probe" "$home/.lv2/Brevane.lv2/libBrevane.so" 48000 100

echo "$failures failed"
[ "$failures" -eq 0 ]
