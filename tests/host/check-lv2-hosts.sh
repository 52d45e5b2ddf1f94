#!/usr/bin/env bash
# The LV2 in the Linux hosts that offer less than Ardour and jalv, as their users run it:
# lv2apply (audio and control ports only, no features at all), lv2file (no options), Audacity 3.2
# (block lengths as 8-byte integers; its plug-in scan, then a factory preset applied through its
# scripting pipe), each output against brevane-render's; and a bare host of our own
# (brevane-lv2-probe) for every set of features, block lengths beyond the announced maximum,
# allocations as the block length grows, the orders a host restores a state and its ports in,
# and a damaged state reported as refused. Usage: check-lv2-hosts.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
. "$here/need.sh"
bundle="$build/plugin/Brevane_artefacts/Release/LV2/Brevane.lv2"
uri="https://kestrune.example/plugins/brevane"
work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2> /dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/home/.lv2" "$work/run"
cp -r "$bundle" "$work/home/.lv2/"
export LV2_PATH="$work/home/.lv2"
"$build/tools/brevane-demo-clip" "$work/clip.wav" > /dev/null
render() { "$build/tools/brevane-render" "$work/clip.wav" "$@" > /dev/null; }
render "$work/ref-w0.wav"
render "$work/ref-w10.wav" --width 10
render "$work/ref-super.wav" --preset "Super Wide"

failures=0
check() { # description, command...
    local what=$1
    shift
    local output status=0
    output=$("$@" 2>&1) || status=$?
    if [ "$status" -eq 0 ]; then echo "ok: $what"; else echo "FAILED: $what"; failures=$((failures + 1)); fi
    [ -n "$output" ] && echo "$output" | sed 's/^/    /'
    return 0
}
# The output within -90 dB of the reference once the host's delay (if any) is taken out.
equals() { # output.wav reference.wav
    [ -s "$1" ] || { echo "no output"; return 1; }
    /usr/bin/python3 "$here/residual.py" "$1" "$2" | tee /dev/stderr | awk '{ exit !($4 <= -90) }'
}

probe="$build/tests/brevane-lv2-probe"
binary="$work/home/.lv2/Brevane.lv2/libBrevane.so"
check "bare host: every set of host features, blocks beyond the maximum, event ports left out" \
    "$probe" "$binary" 48000 --features
check "bare host: no allocation in 1000 runs of random lengths 1-512" "$probe" "$binary" 48000 --block-growth
check "bare host: after a reopen the ports' values play, in every restore order" "$probe" "$binary" 48000 --restore
check "bare host: a damaged state is reported as refused" "$probe" "$binary" 48000 --refused-state

if have lv2apply lv2apply; then
    check "lv2apply runs it (audio and control ports, no features)" \
        lv2apply -i "$work/clip.wav" -o "$work/lv2apply.wav" "$uri"
    check "  its output equals the render at the defaults" equals "$work/lv2apply.wav" "$work/ref-w0.wav"
fi
if have lv2file lv2file; then
    check "lv2file runs it at width 10 (no options feature)" \
        lv2file -i "$work/clip.wav" -o "$work/lv2file.wav" -p width:10 "$uri"
    check "  its output equals the render at Width 10" equals "$work/lv2file.wav" "$work/ref-w10.wav"
fi

# Audacity 3.2: its first start scans the LV2 in a child process and registers what loads; the
# scripting pipe then applies a factory preset to a file and exports it as 32-bit float.
if have "Audacity under Xvfb" audacity Xvfb; then
    module=/usr/lib/audacity/modules/mod-script-pipe.so
    config="$work/home/.config/audacity"
    mkdir -p "$config" "$work/xdg"
    chmod 700 "$work/xdg"
    # The preferences' version is the program's, or Audacity starts them afresh (welcome screen
    # and all); its own temporary folder, so no earlier run's project is offered for recovery; the
    # clip's rate as the project's (Audacity 3.7 exports at the project rate, 44.1 kHz unless set).
    version=$(dpkg-query -W -f='${Version}' audacity 2> /dev/null | sed 's/^[0-9]*://; s/[^0-9.].*//')
    mkdir -p "$work/audacity-temp"
    cat > "$config/audacity.cfg" << CFG
PrefsVersion=1.1.1r1
[Version]
Major=$(echo "$version" | cut -d. -f1)
Minor=$(echo "$version" | cut -d. -f2)
Micro=$(echo "$version" | cut -d. -f3)
[Directories]
TempDir=$work/audacity-temp
[Warnings]
FirstProjectSave=0
[Module]
mod-script-pipe=1
[ModulePath]
mod-script-pipe=$module
[ModuleDateTime]
mod-script-pipe=$(date -u -r "$module" +%Y-%m-%dT%H:%M:%S)
[GUI]
ShowSplashScreen=0
[Update]
DefaultUpdatesChecking=0
UpdateNoticeShown=1
[SamplingRate]
DefaultProjectSampleRate=48000
[FileFormats]
ExportFormat_SF1=65542
[FileFormats/ExportFormat_SF1_Type]
WAV_10000=6
CFG
    display=":$((500 + RANDOM % 300))"
    Xvfb "$display" -screen 0 1280x800x24 -noreset > /dev/null 2>&1 &
    pids+=($!)
    sleep 1
    registry="$config/pluginregistry.cfg"
    start_audacity() {
        rm -f "/tmp/audacity_script_pipe.to.$(id -u)" "/tmp/audacity_script_pipe.from.$(id -u)"
        # From an empty folder: Audacity adds the relative path "lv2" to its search path, and
        # lilv (0.24.14) crashes on a folder of that name that holds no bundles.
        (cd "$work/run" && HOME="$work/home" XDG_RUNTIME_DIR="$work/xdg" DISPLAY="$display" \
            exec audacity >> "$work/audacity.log" 2>&1) &
        audacity_pid=$!
        pids+=("$audacity_pid")
        for _ in $(seq 1 240); do
            [ -p "/tmp/audacity_script_pipe.from.$(id -u)" ] && break
            sleep 0.5
        done
    }
    # The first start scans every plug-in in a child process and registers what it could load;
    # the scripting pipe answers from the next start on.
    start_audacity
    for _ in $(seq 1 240); do
        grep -q "^Path=$uri\$" "$registry" 2> /dev/null && break
        sleep 0.5
    done
    sleep 2
    check "Audacity registers Brevane as valid and enabled" bash -c \
        "grep -A12 '^Path=$uri\$' '$registry' | grep -q '^Enabled=1' && grep -A12 '^Path=$uri\$' '$registry' | grep -q '^Valid=1'"
    kill "$audacity_pid" 2> /dev/null || true
    wait "$audacity_pid" 2> /dev/null || true
    rm -rf "$work/audacity-temp"/*
    start_audacity
    sleep 2
    check "Audacity applies the factory preset \"Super Wide\" through its scripting pipe" \
        timeout 180 /usr/bin/python3 "$here/audacity-pipe.py" \
        "Import2: Filename=$work/clip.wav" "SelectAll:" 'Brevane: Use_Preset="Factory Preset:Super Wide"' \
        "Export2: Filename=$work/audacity.wav NumChannels=2"
    check "  its export equals the render of the preset" equals "$work/audacity.wav" "$work/ref-super.wav"
fi

finish_check
