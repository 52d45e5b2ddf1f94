#!/usr/bin/env bash
# Renders one clip through a table of settings at several sample rates, for comparing two builds
# of the renderer: render-table.sh RENDER CLIP.wav OUTDIR [SECONDS]. The clip is first made into
# 32-bit float files at each rate (sox; RATES, a list of rates, chooses them), the first SECONDS of
# it (default: all); every render is OUTDIR/<rate>-<row>.wav, 32-bit float. RENDER may be a command with arguments (qemu-aarch64 ...).
set -euo pipefail
render=$1 clip=$2 out=$3 seconds=${4:-}
mkdir -p "$out"
read -r -a rates <<< "${RATES:-44100 48000 96000 192000 22050}"
settings=(
    ""
    "--width 10"
    "--width 15 --eq off"
    "--width -15"
    "--width 7 --width-eq LF"
    "--width 12 --width-eq HF --input-gain 6 --output-gain -3"
    "--preset Super_Wide"
    "--width 10 --block 37"
    "--width -6 --block 1"
    "--width 12 --match-loudness on"
)
trim=()
[ -n "$seconds" ] && trim=(trim 0 "$seconds")
for rate in "${rates[@]}"; do
    input="$out/in-$rate.wav"
    sox "$clip" -e floating-point -b 32 "$input" gain -1 rate -v "$rate" "${trim[@]}"
    for row in "${!settings[@]}"; do
        read -r -a args <<< "${settings[$row]}"
        args=("${args[@]//_/ }") # an underscore stands for a space within a value
        # shellcheck disable=SC2086 # the renderer command may carry its own words
        $render "$input" "$out/$rate-$row.wav" "${args[@]}" > /dev/null
    done
done
