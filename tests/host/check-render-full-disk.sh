#!/usr/bin/env bash
# brevane-render on a full disk: a small tmpfs (root only) as the output folder, a little too small
# at every point of the render (mid-way, at the last samples, at the header finished last). Each
# render either succeeds with the same bytes as on a roomy disk, or fails with status 1, one line
# naming the cause ("no space left on device") and nothing left on the disk; a batch counts the
# file that did not fit as failed and keeps the one that did. Exit 77 (skipped) when no tmpfs can
# be mounted here. Usage: check-render-full-disk.sh BUILD_DIR
set -euo pipefail
render="$(cd "$1" && pwd)/tools/brevane-render"
work=$(mktemp -d)
disk="$work/disk"
mkdir "$disk"
trap 'umount "$disk" 2> /dev/null || true; rm -rf "$work"' EXIT
if [ "$(id -u)" != 0 ] || ! mount -t tmpfs -o size=64k tmpfs "$disk" 2> /dev/null; then
    echo "skipped: mounting a tmpfs needs root"
    exit 77
fi
umount "$disk"

# 2 s of 24-bit stereo noise, and a second file for the batch.
python3 - "$work" <<'PY'
import random, struct, sys
def wav(path, seconds, seed):
    random.seed(seed)
    frames = 48000 * seconds
    data = bytearray()
    for _ in range(frames * 2):
        data += struct.pack('<i', random.randint(-3000000, 3000000))[:3]
    header = b'RIFF' + struct.pack('<I', 36 + len(data)) + b'WAVEfmt ' + struct.pack('<IHHIIHH', 16, 1, 2, 48000, 48000 * 6, 6, 24)
    open(path, 'wb').write(header + b'data' + struct.pack('<I', len(data)) + data)
wav(sys.argv[1] + '/in.wav', 2, 1)
wav(sys.argv[1] + '/second.wav', 2, 2)
PY

failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }
on_disk_of() { # KiB: mounts a tmpfs of that size at $disk
    umount "$disk" 2> /dev/null || true
    mount -t tmpfs -o "size=${1}k" tmpfs "$disk"
}

for type in wav aiff flac; do
    "$render" "$work/in.wav" "$work/reference.$type" --width 8 2> /dev/null
    size=$(( ($(stat -c %s "$work/reference.$type") + 1023) / 1024 ))
    failed=0
    # Half the file, then every 4 KiB page from 24 KiB short of it to 8 KiB over.
    for kib in $((size / 2)) $(seq $((size - 24)) 4 $((size + 8))); do
        on_disk_of "$kib"
        set +e
        message=$("$render" "$work/in.wav" "$disk/out.$type" --width 8 2>&1)
        status=$?
        set -e
        left=$(ls -A "$disk")
        if [ "$status" = 0 ]; then
            cmp -s "$disk/out.$type" "$work/reference.$type" || fail "$type on $kib KiB: status 0 but not the whole render"
        else
            failed=$((failed + 1))
            [ "$status" = 1 ] || fail "$type on $kib KiB: status $status"
            [ "$(printf '%s\n' "$message" | wc -l)" = 1 ] || fail "$type on $kib KiB: more than one line: $message"
            case "$message" in *"no space left on device"*) ;; *) fail "$type on $kib KiB: the cause not named: $message" ;; esac
            [ -z "$left" ] || fail "$type on $kib KiB: left $left"
        fi
    done
    [ "$failed" -gt 0 ] || fail "$type: no size was too small (the check checked nothing)"
    echo "ok: $type ($size KiB): $failed disk sizes too small, each a clean failure"
done

# A batch onto a disk that holds one of its two outputs.
size=$(( ($(stat -c %s "$work/reference.wav") + 1023) / 1024 ))
on_disk_of $((size + size / 2))
set +e
message=$("$render" "$work/in.wav" "$work/second.wav" -o "$disk" -j 1 --width 8 2>&1)
status=$?
set -e
[ "$status" = 1 ] || fail "batch: status $status"
case "$message" in *"1 of 2 files failed"*) ;; *) fail "batch: the failure not counted: $message" ;; esac
case "$message" in *"no space left on device"*) ;; *) fail "batch: the cause not named: $message" ;; esac
[ "$(ls -A "$disk")" = in.wav ] || fail "batch: left $(ls -A "$disk" | tr '\n' ' ')"
cmp -s "$disk/in.wav" "$work/reference.wav" || fail "batch: the file that fitted is not the whole render"
[ "$failures" = 0 ] && echo "ok: batch" && echo "1 passed, 0 failed" && exit 0
echo "0 passed, $failures failed"
exit 1
