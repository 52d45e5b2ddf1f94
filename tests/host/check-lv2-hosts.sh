#!/usr/bin/env bash
# The LV2 in the Linux hosts that offer less than Ardour and jalv, as their users run it:
# lv2apply (audio and control ports only, no features at all), lv2file (no options), Audacity 3.2
# (block lengths as 8-byte integers; its plug-in scan, then a factory preset applied through its
# scripting pipe), each output against brevane-render's; and a bare host of our own
# (brevane-lv2-probe) for every set of features, block lengths beyond the announced maximum,
# allocations as the block length grows, the orders a host restores a state and its ports in,
# a validator's state read-back, refused rates, load/unload cycles with the editor open, and a
# damaged state reported as refused. Usage: check-lv2-hosts.sh BUILD_DIR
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

# States saved with 1.0.0 (the framework's LV2 wrapper; tests/data/lv2-today), reopened through
# lilv's state API as jalv reopens them: the ports take the saved values and the output is
# brevane-render's at those settings, sample for sample, behind the plug-in's latency.
fixtures="$here/../data/lv2-today"
reopened() { # state folder, then brevane-render's settings
    local state=$1
    shift
    "$build/tests/brevane-lv2-state" render "$bundle" "$fixtures/$state/state.ttl" "$work/$state" > "$work/$state.log" || return 1
    grep '^port' "$work/$state.log" | tr '\n' ' '
    echo
    "$build/tools/brevane-render" "$work/$state-in.wav" "$work/$state-ref.wav" "$@" > /dev/null
    /usr/bin/python3 "$here/residual.py" "$work/$state-out.wav" "$work/$state-ref.wav" 100 | tee /dev/stderr |
        awk -v lag="$(awk '/^latency/ { print $2 }' "$work/$state.log")" '{ exit !($2 == lag && $4 <= -200) }'
}
check "a state jalv saved with 1.0.0 reopens with its values and sound" \
    reopened lilv --input-gain 2.5 --output-gain -1.75 --width -6.5 --width-eq 1.5 --eq on
check "a bypassed state with Match Loudness on, saved with 1.0.0, reopens as it was" \
    reopened lilv-bypassed --width 12 --width-eq 4 --match-loudness realtime --bypass on

probe="$build/tests/brevane-lv2-probe"
binary="$work/home/.lv2/Brevane.lv2/libBrevane.so"
check "bare host: every set of host features, blocks beyond the maximum, event ports left out" \
    "$probe" "$binary" 48000 --features
check "bare host: no allocation in 1000 runs of random lengths 1-512" "$probe" "$binary" 48000 --block-growth
check "bare host: after a reopen the ports' values play, in every restore order" "$probe" "$binary" 48000 --restore
check "bare host: a damaged state is reported as refused" "$probe" "$binary" 48000 --refused-state
check "bare host: automation, unrun values, save, change, restore: the state read back is the saved one" \
    "$probe" "$binary" 48000 --state-readback
check "bare host: rates outside 8-384 kHz refused at instantiation" "$probe" "$binary" 48000 --rates
# Loaded and unloaded as a validator does, the editor open on a virtual display with its timers
# running: no thread of the plug-in outlives dlclose, nothing is left in /tmp.
. "$here/../../scripts/standalone-on-xvfb.sh"
start_xvfb ":$((200 + RANDOM % 300))" > /dev/null 2>&1
pids+=("$xvfb_pid")
mkdir -p "$work/tmp"
check "bare host: 100 load/unload cycles with the editor open, no thread or temporary file left" \
    env TMPDIR="$work/tmp" "$probe" "$binary" 48000 --unload 100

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
