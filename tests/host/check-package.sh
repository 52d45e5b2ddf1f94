#!/usr/bin/env bash
# Builds the Debian package (cpack in the build folder), checks it with lintian (no error), unpacks
# it into a temporary root and checks its layout there: lilv lists the LV2 from the root's
# /usr/lib/lv2, Ardour's VST3 scanner indexes the root's VST3 bundle, brevane-render runs from the
# root's /usr/bin, and every file the package ships is where a user's system looks for it.
# Usage: check-package.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT

failures=0
check() { # description, command...
    local what=$1
    shift
    if "$@"; then echo "ok: $what"; else echo "FAILED: $what"; failures=$((failures + 1)); fi
}

(cd "$build" && cpack -G DEB > "$root/cpack.log" 2>&1) || { cat "$root/cpack.log"; exit 1; }
deb=$(ls "$build"/brevane_*_amd64.deb)
check "the package is named brevane_<version>_amd64.deb" test -f "$deb"

if command -v lintian > /dev/null; then
    lintian --tag-display-limit 0 "$deb" > "$root/lintian.txt" 2>&1 || true
    check "lintian reports no error" bash -c "! grep -q '^E: ' '$root/lintian.txt'"
fi

mkdir -p "$root/fs"
dpkg-deb -x "$deb" "$root/fs"
for path in usr/bin/brevane usr/bin/brevane-render usr/lib/vst3/Brevane.vst3/Contents/x86_64-linux/Brevane.so \
    usr/lib/lv2/Brevane.lv2/libBrevane.so usr/lib/clap/Brevane.clap usr/lib/lv2/Brevane.lv2/manifest.ttl usr/lib/lv2/Brevane.lv2/presets.ttl \
    "usr/share/vst3/presets/Kestrune/Brevane/Super Wide.vstpreset" usr/share/applications/brevane.desktop \
    usr/share/icons/hicolor/256x256/apps/brevane.png usr/share/icons/hicolor/16x16/apps/brevane.png \
    usr/share/icons/hicolor/32x32/apps/brevane.png usr/share/icons/hicolor/48x48/apps/brevane.png \
    usr/share/icons/hicolor/128x128/apps/brevane.png usr/share/man/man1/brevane-render.1.gz \
    usr/share/man/man1/brevane.1.gz usr/share/doc/brevane/copyright usr/share/doc/brevane/manual.html; do
    check "the package holds /$path" test -f "$root/fs/$path"
done
check "the packaged CLAP loads, processes and keeps its state (stripped)" \
    "$build/tests/brevane-clap-probe" "$root/fs/usr/lib/clap/Brevane.clap"
check "the copyright names the embedded font's licence" grep -q "Bitstream" "$root/fs/usr/share/doc/brevane/copyright"
check "nothing outside /usr" bash -c "[ \"\$(ls '$root/fs')\" = usr ]"
check "the package depends on the libraries its binaries use" bash -c \
    "dpkg-deb -f '$deb' Depends | grep -q 'libasound2' && dpkg-deb -f '$deb' Depends | grep -q 'libc6'"

if command -v lv2ls > /dev/null; then
    check "lv2ls lists the LV2 in the root's /usr/lib/lv2" bash -c \
        "LV2_PATH='$root/fs/usr/lib/lv2' lv2ls | grep -qx 'https://kestrune.example/plugins/brevane'"
fi
scanner=/usr/lib/ardour7/ardour-vst3-scanner
if [ -x "$scanner" ]; then
    check "Ardour's scanner indexes the root's VST3" bash -c "HOME='$root' LD_LIBRARY_PATH=/usr/lib/ardour7 \
        '$scanner' -v '$root/fs/usr/lib/vst3/Brevane.vst3' 2>&1 | grep -q 'name=\"Brevane\" vendor=\"Kestrune\"'"
fi
check "brevane-render --help runs from the root's /usr/bin" bash -c \
    "'$root/fs/usr/bin/brevane-render' --help | grep -q 'usage: brevane-render'"

if [ "$failures" -ne 0 ]; then
    cat "$root/lintian.txt" 2> /dev/null || true
    exit 1
fi
