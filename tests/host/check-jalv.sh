#!/usr/bin/env bash
# Runs the LV2 plug-in in real time in jalv on a JACK server (dummy backend): plays the demo clip
# through it with Width 0, Width 15 and "Bypass" on, records the output sample-locked to the playing,
# and checks that the Width setting reaches the plug-in (the side-to-mid energy ratios of the two
# recordings differ; with WIDER=1, that Width 15 is the wider) and that "Bypass" on (the host's
# "enabled" port off) gives back the clip itself. The settings are jalv's -c on the control ports, as a user types them, without the plug-in's
# window. The player and recorder is our own (brevane-jack-io, on libjack): Debian 13 has no JACK
# file player. Usage: check-jalv.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
uri="https://kestrune.example/plugins/brevane"
. "$(dirname "$0")/need.sh"
need "jalv on JACK" jackd jalv jack_lsp sox
player="$build/tests/brevane-jack-io"
[ -x "$player" ] || { echo "FAILED: $player is not built"; exit 1; }

. "$(dirname "$0")/../../scripts/lv2-on-jack.sh"
start_lv2_on_jack "$build" brevane-check
trap 'kill $jackd_pid 2> /dev/null || true; pkill -f "jalv -x -n brev_" 2> /dev/null || true; [ -n "${KEEP:-}" ] || rm -rf "$work"' EXIT
sleep 2

"$build/tools/brevane-demo-clip" "$work/clip.wav"
sox -q -n -r 48000 -c 2 -b 24 "$work/pad.wav" trim 0 1.0
# As 32-bit floats JACK passes the clip unchanged: the padded file is what JACK alone gives back.
sox -q "$work/pad.wav" "$work/clip.wav" -e floating-point -b 32 "$work/padded.wav"
cp "$work/padded.wav" "$work/out-dry.wav"

wait_for_port() { # port
    for _ in $(seq 1 50); do jack_lsp | grep -qx "$1" && return 0; sleep 0.1; done
    return 1
}

run() { # name, jalv control settings...: the clip played through jalv and recorded, sample-locked
    local name=$1
    shift
    local controls=()
    for c in "$@"; do controls+=(-c "$c"); done
    local client="brev_$name"
    (sleep 14 | jalv -x -n "$client" "${controls[@]}" "$uri" > "$work/jalv-$name.log" 2>&1 &)
    wait_for_port "$client:audio_out_2" || { echo "jalv did not start for $name"; cat "$work/jalv-$name.log"; }
    "$player" "$work/padded.wav" "$work/out-$name.wav" 10 "$client:audio_in_1" "$client:audio_in_2" \
        "$client:audio_out_1" "$client:audio_out_2" || echo "brevane-jack-io failed for $name"
    pkill -f "jalv -x -n $client" || true
    for _ in $(seq 1 50); do jack_lsp | grep -q "^$client:" || break; sleep 0.1; done
}

run width0 width=0
run width15 width=15
run bypass enabled=0

# A factory preset chosen in jalv (its "presets", then "preset" commands) sets the control
# ports: "Super Wide" is Width 7, and jalv's own controls show it.
(sleep 2; echo "presets"; sleep 0.5; echo "preset $uri:preset3"; sleep 1; echo "controls"; sleep 1) |
    jalv -x -n brev_preset "$uri" > "$work/jalv-preset.log" 2>&1 || true
preset_ok=no
if sed -n '/(Super Wide)$/,$p' "$work/jalv-preset.log" | grep -qx "width = 7.000000" &&
    sed -n '/(Super Wide)$/,$p' "$work/jalv-preset.log" | grep -qx "width_eq = 3.000000"; then preset_ok=yes; fi
echo "jalv's controls after the preset \"Super Wide\": $(sed -n '/(Super Wide)$/,$p' "$work/jalv-preset.log" | grep -m1 '^width = ' || echo none)"

PRESET_OK=$preset_ok /usr/bin/python3 - "$work" << 'PY'
import sys
import numpy as np
import soundfile as sf

work = sys.argv[1]
source, _ = sf.read(f"{work}/clip.wav")
dry, _ = sf.read(f"{work}/out-dry.wav")  # the padded clip, as JACK passes 32-bit floats
SEGMENT = 24000  # half a second


def best_lag(a, b):
    """Lag of b against a by cross-correlation of the mid signals."""
    a, b = a.mean(axis=1), b.mean(axis=1)
    n = 1 << int(np.ceil(np.log2(len(a) + len(b))))
    return int(np.argmax(np.fft.irfft(np.fft.rfft(b, n) * np.conj(np.fft.rfft(a, n)), n)[: len(b)]))


def segments(name, reference=None):
    """(recorded, reference) pairs of half-second segments, each lined up on its own: the
    non-real-time dummy backend may drop a cycle now and then, which shifts what follows."""
    out, _ = sf.read(f"{work}/out-{name}.wav")
    source = globals()["source"] if reference is None else reference
    lag = best_lag(source, out)
    pairs = []
    for start in range(SEGMENT, len(source) - SEGMENT, SEGMENT):
        ref = source[start : start + SEGMENT]
        window = out[max(0, lag + start - 4096) : lag + start + SEGMENT + 4096]
        local = best_lag(ref, window)
        rec = window[local : local + SEGMENT]
        if len(rec) == SEGMENT:
            pairs.append((rec, ref))
    return pairs


def side_to_mid(x):
    mid, side = 0.5 * (x[:, 0] + x[:, 1]), 0.5 * (x[:, 0] - x[:, 1])
    return 10 * np.log10(np.sum(side ** 2) / np.sum(mid ** 2))


width0 = np.nanmedian([side_to_mid(r) for r, _ in segments("width0")])
width15 = np.nanmedian([side_to_mid(r) for r, _ in segments("width15")])
# The dry recording, lined up with the clip, is what "Bypass" must give back.
dry = dry[best_lag(source, dry):][: len(source)]
residual = np.median([10 * np.log10(np.sum((r - s) ** 2) / np.sum(s ** 2) + 1e-30)
                      for r, s in segments("bypass", dry)])
print(f"side-to-mid (median of half-second segments): input {side_to_mid(source):.2f} dB, "
      f"Width 0 {width0:.2f} dB, Width 15 {width15:.2f} dB; bypass residual {residual:.1f} dB")
import os
reaches = abs(width15 - width0) > 0.1 and (width15 > width0 or os.environ.get("WIDER") != "1")
ok = reaches and residual < -60 and os.environ.get("PRESET_OK") == "yes"
print("ok: jalv" if ok else "FAILED: jalv")
sys.exit(0 if ok else 1)
PY
