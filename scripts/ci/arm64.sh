#!/usr/bin/env bash
# The arm64 checks: cross-builds every format, the renderer, the test host, the tests and the
# benchmarks for Linux on arm64 (scripts/build.sh --arm64, into build-arm64/), then under
# qemu-user: the unit tests that need no display, the renderer against the x86-64 renderer over a
# table of settings and rates, every format in brevane-host, the stored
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

# The unit tests that need no display (the editor's are skipped without one), in two shards side
# by side (qemu runs each on one core).
start=$SECONDS
unit_tests() { # shard
    env -u DISPLAY HOME="$work" GTEST_TOTAL_SHARDS=2 GTEST_SHARD_INDEX=$1 \
        qemu-aarch64 "$arm/tests/brevane-tests" --gtest_brief=1 > "$work/unit-$1.txt" 2>&1
}
unit_tests 0 &
shard0=$!
unit_tests 1 && shard1=0 || shard1=$?
wait "$shard0" && shard0=0 || shard0=$?
grep -h -A3 "Failure\|FAILED" "$work"/unit-*.txt | head -n 40 || true
check "the arm64 unit tests pass under qemu (shard 1 of 2)" test "$shard0" -eq 0
check "the arm64 unit tests pass under qemu (shard 2 of 2)" test "$shard1" -eq 0
grep -h "tests from .* ran\|PASSED\|SKIPPED \]" "$work"/unit-*.txt
echo "arm64 unit tests under qemu: $((SECONDS - start)) s"

# The renderer against the x86-64 one: every setting of the table at every rate, on the first two
# seconds of the demo clip. The fastest kernels differ in their rounding (fused multiply-adds,
# other vector widths): within -130 dBFS RMS. With the portable kernels both builds do the same
# arithmetic throughout: the same files to the bit.
start=$SECONDS
"$x86/tools/brevane-demo-clip" "$work/clip.wav"
table() { # renderer, output folder
    bash scripts/ci/render-table.sh "$1" "$work/clip.wav" "$work/$2" 2 2> /dev/null
}
table "$x86/tools/brevane-render" x86
table "qemu-aarch64 $arm/tools/brevane-render" arm
BREVANE_KERNELS=portable table "$x86/tools/brevane-render" x86-portable
BREVANE_KERNELS=portable table "qemu-aarch64 $arm/tools/brevane-render" arm-portable
difference() { # file, file: the larger channel's RMS level of their difference, dBFS (-999: none)
    sox -m -v 1 "$1" -v -1 "$2" -n stats 2>&1 |
        awk '/^RMS lev dB/ { m = -999; for (i = 4; i <= NF; i++) if ($i != "-inf" && $i > m) m = $i; print m }'
}
worst=-999
for file in "$work"/x86/[0-9]*.wav; do
    name=$(basename "$file")
    level=$(difference "$file" "$work/arm/$name")
    check "arm64 render $name within -130 dBFS RMS of x86-64's ($level dBFS)" \
        awk -v l="$level" 'BEGIN { exit !(l <= -130) }'
    worst=$(awk -v a="$worst" -v b="$level" 'BEGIN { print (b > a ? b : a) }')
    check "portable kernels: arm64 render $name equals x86-64's to the bit" \
        cmp -s "$work/x86-portable/$name" "$work/arm-portable/$name"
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

# Every format in brevane-host under qemu: it loads, processes (finite output), lists its eight
# parameters and round-trips its state; the three formats give the same samples to the bit. (The
# whole host check, tests/host/check-hosts.sh build-arm64, runs as well under binfmt, in about
# five minutes: too long for every run.)
start=$SECONDS
artefacts=$arm/plugin/Brevane_artefacts/Release
mkdir -p "$work/.lv2"
cp -r "$artefacts/LV2/Brevane.lv2" "$work/.lv2/"
sox "$work/clip.wav" "$work/host-in.wav" trim 0 2
for format in VST3 LV2 CLAP; do
    case "$format" in
    VST3) plugin=$artefacts/VST3/Brevane.vst3 ;;
    LV2) plugin=https://kestrune.example/plugins/brevane ;;
    CLAP) plugin=$artefacts/CLAP/Brevane.clap ;;
    esac
    report=$work/host-$format.txt
    check "brevane-host runs the arm64 $format" bash -c "HOME='$work' qemu-aarch64 '$arm/tools/brevane-host' \
        '$plugin' '$work/host-in.wav' '$work/host-$format.wav' --set Width=10 > '$report' 2>&1"
    check "arm64 $format output is finite" grep -qx "finite yes" "$report"
    check "arm64 $format shows eight parameters" grep -qx "parameters 8" "$report"
    check "arm64 $format state restores every parameter" grep -Eq "^state_restored ([0-9]+) of \1$" "$report"
done
for format in LV2 CLAP; do
    check "arm64 $format output equals the VST3's" cmp "$work/host-$format.wav" "$work/host-VST3.wav"
done
echo "brevane-host under qemu: $((SECONDS - start)) s"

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
