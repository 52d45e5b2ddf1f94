#!/usr/bin/env bash
# Finds the 720 x 480 editor inside a screenshot of the standalone window (below its title bar
# and notice), saves that part and prints how far it is from a window preview: the mean absolute
# difference per channel, as a fraction of full scale and in levels of 255.
# Usage: compare-window.sh SCREENSHOT.png PREVIEW.png EDITOR_OUT.png
set -euo pipefail
shot=$1
preview=$2
out=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
convert "$preview" -resize 720x480\! "$work/preview.png"
best=""
best_offset=""
for y in $(seq 50 64); do
    for x in 0 1 2; do
        convert "$shot" -crop "720x480+$x+$y" +repage "$work/crop.png"
        mae=$( (compare -metric MAE "$work/crop.png" "$work/preview.png" null: 2>&1 || true) | sed 's/.*(\(.*\)).*/\1/')
        if [ -z "$best" ] || awk "BEGIN { exit !($mae < $best) }"; then
            best=$mae
            best_offset="+$x+$y"
        fi
    done
done
convert "$shot" -crop "720x480$best_offset" +repage "$out"
awk "BEGIN { printf \"mean_abs_difference %.4f (%.2f levels of 255) at offset %s\n\", $best, $best * 255, \"$best_offset\" }"
