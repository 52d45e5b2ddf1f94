#!/usr/bin/env bash
# brevane-render's analysis against ffmpeg's ebur128 filter (an independent BS.1770 / R 128
# meter): integrated loudness within 0.1 LU and true peak within 0.2 dB, on the demo clip and on
# noise at 44.1, 48 and 96 kHz. Usage: check-analysis.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$(dirname "$0")/need.sh"
need "ffmpeg (the meter compared with)" ffmpeg

"$build/tools/brevane-demo-clip" "$work/clip.wav"
for rate in 44100 48000 96000; do
    ffmpeg -v error -f lavfi -i "anoisesrc=color=pink:amplitude=0.3:seed=$rate:sample_rate=$rate" \
        -af "pan=stereo|c0=c0|c1=0.6*c0" -t 8 -c:a pcm_f32le "$work/noise-$rate.wav"
done

failures=0
for file in "$work"/clip.wav "$work"/noise-*.wav; do
    ours=$("$build/tools/brevane-render" --analyse-only "$file" --json)
    theirs=$(ffmpeg -hide_banner -nostats -i "$file" -af ebur128=peak=true -f null - 2>&1 | sed -n '/Summary:/,$p')
    read -r our_i our_tp < <(python3 -c 'import json,sys; r=json.loads(sys.argv[1])["input"]; print(r["integrated_lufs"], r["true_peak_dbtp"])' "$ours")
    their_i=$(echo "$theirs" | awk '/^ *I:/ {print $2; exit}')
    their_tp=$(echo "$theirs" | awk '/^ *Peak:/ {print $2; exit}')
    verdict=$(python3 -c "print('ok' if abs($our_i - ($their_i)) <= 0.1 and abs($our_tp - ($their_tp)) <= 0.2 else 'FAILED')")
    echo "$verdict: $(basename "$file"): integrated $our_i against ffmpeg's $their_i LUFS, true peak $our_tp against $their_tp dBTP"
    [ "$verdict" = ok ] || failures=$((failures + 1))
done
[ "$failures" -eq 0 ]
