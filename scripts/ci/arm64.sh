#!/usr/bin/env bash
# The arm64 checks: cross-builds every format, the renderer, the test host, the tests and the
# benchmarks for Linux on arm64 (scripts/build.sh --arm64, into build-arm64/), then under
# qemu-user: the unit tests that need no display, the renderer against the x86-64 renderer over a
# table of settings and rates, the host checks of every format through brevane-host, the stored
# values (LV2 Turtle, preset files) against the x86-64 build's, and the arm64 package's layout.
# Prints the cell kernels' instructions per model step from the generated code (qemu gives no
# timing). Needs the x86-64 build in build/ (scripts/test.sh makes it; the renderer is built here
# when missing). Run as root (binfmt_misc). Usage: scripts/ci/arm64.sh
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
work=$(mktemp -d)

# Programs the tests start (the renderer from the render tests, the host checks' tools) are arm64
# programs: the kernel hands them to qemu through binfmt_misc. Mounted and registered here when
# missing, and undone at the end.
binfmt=/proc/sys/fs/binfmt_misc
mounted=no registered=no
cleanup() {
    [ "$registered" = yes ] && echo -1 > "$binfmt/qemu-aarch64"
    [ "$mounted" = yes ] && umount "$binfmt"
    rm -rf "$work"
}
trap cleanup EXIT

failures=0
check() { # description, command...
    local what=$1
    shift
    if "$@"; then echo "ok: $what"; else echo "FAILED: $what"; failures=$((failures + 1)); fi
}

start=$SECONDS
bash scripts/build.sh --arm64
echo "arm64 build and package: $((SECONDS - start)) s"

if [ ! -e "$binfmt/register" ]; then
    mount -t binfmt_misc binfmt_misc "$binfmt"
    mounted=yes
fi
if [ ! -e "$binfmt/qemu-aarch64" ]; then
    cat /usr/lib/binfmt.d/qemu-aarch64.conf > "$binfmt/register"
    registered=yes
fi

arm=$root/build-arm64
x86=$root/build
[ -x "$x86/tools/brevane-render" ] || cmake --build "$x86" -j2 --target brevane-render brevane-demo-clip brevane-presets

# The unit tests that need no display (the editor's are skipped without one).
start=$SECONDS
check "the arm64 unit tests pass under qemu" env -u DISPLAY HOME="$work" \
    qemu-aarch64 "$arm/tests/brevane-tests" --gtest_brief=1
echo "arm64 unit tests under qemu: $((SECONDS - start)) s"

# The renderer against the x86-64 one: every setting of the table at every rate, on the first two
# seconds of the demo clip. The fastest kernels differ in their rounding (fused multiply-adds,
# other vector widths): within -130 dBFS RMS. On the portable kernels both do the same arithmetic:
# the same files to the bit.
start=$SECONDS
"$x86/tools/brevane-demo-clip" "$work/clip.wav"
bash scripts/ci/render-table.sh "$x86/tools/brevane-render" "$work/clip.wav" "$work/x86" 2 2> /dev/null
bash scripts/ci/render-table.sh "qemu-aarch64 $arm/tools/brevane-render" "$work/clip.wav" "$work/arm" 2 2> /dev/null
BREVANE_KERNELS=portable bash scripts/ci/render-table.sh "$x86/tools/brevane-render" "$work/clip.wav" \
    "$work/x86-portable" 2 2> /dev/null
BREVANE_KERNELS=portable bash scripts/ci/render-table.sh "qemu-aarch64 $arm/tools/brevane-render" \
    "$work/clip.wav" "$work/arm-portable" 2 2> /dev/null
worst=-999
for file in "$work"/x86/[0-9]*.wav; do
    name=$(basename "$file")
    # The larger channel's RMS level of the difference, in dBFS (-inf where none).
    level=$(sox -m -v 1 "$file" -v -1 "$work/arm/$name" -n stats 2>&1 |
        awk '/^RMS lev dB/ { print ($3 > $4 ? $3 : $4) }')
    [ "$level" = -inf ] && level=-999
    echo "arm64 against x86-64, $name: $level dBFS RMS"
    check "arm64 render $name within -130 dBFS RMS of x86-64's" awk -v l="$level" 'BEGIN { exit !(l <= -130) }'
    check "portable kernels: arm64 render $name equals x86-64's to the bit" \
        cmp -s "$work/x86-portable/$name" "$work/arm-portable/$name"
    worst=$(awk -v a="$worst" -v b="$level" 'BEGIN { print (b > a ? b : a) }')
done
echo "largest RMS difference, arm64 against x86-64: $worst dBFS"
echo "renders under qemu: $((SECONDS - start)) s"

# The stored values: the LV2 Turtle (defaults, ranges, presets) and the VST3 preset files are the
# x86-64 build's to the byte.
for file in LV2/Brevane.lv2/dsp.ttl LV2/Brevane.lv2/presets.ttl LV2/Brevane.lv2/manifest.ttl; do
    check "arm64 $file equals x86-64's" cmp "$arm/plugin/Brevane_artefacts/Release/$file" \
        "$x86/plugin/Brevane_artefacts/Release/$file"
done
check "arm64 VST3 preset files equal x86-64's" diff -r "$arm/plugin/Brevane_artefacts/Release/VST3-presets" \
    "$x86/plugin/Brevane_artefacts/Release/VST3-presets"

# Every format in brevane-host, the LV2 through lilv's tools, the CLAP through its probe, all under
# qemu (binfmt); a short state fuzz (the x86-64 checks run the long one).
start=$SECONDS
check "host checks of the arm64 VST3 and LV2" env FUZZ_CASES=100 flock /tmp/brevane-hosts.lock \
    bash tests/host/check-hosts.sh "$arm"
check "host checks of the arm64 CLAP" flock /tmp/brevane-hosts.lock bash tests/host/check-clap.sh "$arm"
echo "host checks under qemu: $((SECONDS - start)) s"

# The package, as the amd64 one is checked.
check "the arm64 package's layout" bash tests/host/check-package.sh "$arm" arm64

# What qemu cannot time: the cell kernels' code per model step (each variant's loops: fixed or
# ramped weights, gates computed or one half; stereo and mono).
for kernel in Neon Portable; do
    python3 scripts/ci/step-instructions.py aarch64-linux-gnu-objdump \
        "$arm/engine/CMakeFiles/engine.dir/CellKernel$kernel.cpp.o"
done

if [ "$failures" -ne 0 ]; then
    echo "arm64: $failures checks failed"
    exit 1
fi
echo "arm64: all checks passed"
