#!/usr/bin/env bash
# Builds the Debian package (cpack in the build folder), checks it with lintian (no error or
# warning) and its man pages with troff (no warning), unpacks
# it into a temporary root and checks its layout there: lilv lists the LV2 from the root's
# /usr/lib/lv2, Ardour's VST3 scanner indexes the root's VST3 bundle, brevane-render runs from the
# root's /usr/bin, and every file the package ships is where a user's system looks for it.
# Usage: check-package.sh BUILD_DIR [ARCH]: ARCH amd64 (the default) or arm64, the build's target;
# an arm64 build's programs run under qemu-user (binfmt), and Ardour's scanner, an amd64 program,
# indexes only an amd64 VST3.
set -euo pipefail
build=$(cd "$1" && pwd)
. "$(dirname "$0")/need.sh"
arch=${2:-amd64}
case "$arch" in
amd64) folder=x86_64-linux ;;
arm64) folder=aarch64-linux ;;
*)
    echo "check-package.sh: unknown architecture $arch (amd64, arm64)" >&2
    exit 2
    ;;
esac
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT

failures=0
check() { # description, command...
    local what=$1
    shift
    if "$@"; then echo "ok: $what"; else echo "FAILED: $what"; failures=$((failures + 1)); fi
}

# dpkg-shlibdeps reads the binaries with the target's binutils.
gnu_type=$(dpkg-architecture -a "$arch" -q DEB_HOST_GNU_TYPE 2> /dev/null)
(cd "$build" && DEB_HOST_ARCH=$arch DEB_HOST_GNU_TYPE=$gnu_type cpack -G DEB > "$root/cpack.log" 2>&1) ||
    { cat "$root/cpack.log"; exit 1; }
deb=$(ls "$build"/brevane_*_"$arch".deb)
check "the package is named brevane_<version>_$arch.deb" test -f "$deb"
check "the package's architecture is $arch" bash -c "[ \"\$(dpkg-deb -f '$deb' Architecture)\" = $arch ]"

if have lintian lintian; then
    lintian --tag-display-limit 0 "$deb" > "$root/lintian.txt" 2>&1 || true
    check "lintian reports no error and no warning" bash -c "! grep -q '^[EW]: ' '$root/lintian.txt'"
fi
# CPack's own postinst and postrm run ldconfig for the CLAP under /usr/lib; the package drops them.
check "no maintainer script runs ldconfig" bash -c "! dpkg-deb --ctrl-tarfile '$deb' | tar -xO 2> /dev/null | grep -q ldconfig"
for page in brevane brevane-render; do
    # troff's warnings (a line starting with a dot that is no macro loses its sentence) are errors here.
    check "man page $page.1 formats without a warning" bash -c \
        "[ -z \"\$(groff -t -man -Tutf8 -ww -z '$(dirname "$0")/../../packaging/$page.1' 2>&1)\" ]"
done

mkdir -p "$root/fs"
dpkg-deb -x "$deb" "$root/fs"
for path in usr/bin/brevane usr/bin/brevane-render usr/lib/vst3/Brevane.vst3/Contents/$folder/Brevane.so \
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

if have "lilv's lv2ls" lv2ls; then
    check "lv2ls lists the LV2 in the root's /usr/lib/lv2" bash -c \
        "LV2_PATH='$root/fs/usr/lib/lv2' lv2ls | grep -qx 'https://kestrune.example/plugins/brevane'"
fi
# Ardour's scanner loads only plug-ins built for this machine's processor (the amd64 package's
# check runs it).
ardour=$(ardour_lib)
scanner=${ardour:-/usr/lib/ardour}/ardour-vst3-scanner
if [ "$arch" != "$(dpkg --print-architecture)" ]; then
    echo "not run: Ardour's scanner on a package for $arch"
elif have "Ardour's VST3 scanner" "$scanner"; then
    check "Ardour's scanner indexes the root's VST3" bash -c "HOME='$root' LD_LIBRARY_PATH='$ardour' \
        '$scanner' -v '$root/fs/usr/lib/vst3/Brevane.vst3' 2>&1 | grep -q 'name=\"Brevane\" vendor=\"Kestrune\"'"
fi
check "brevane-render --help runs from the root's /usr/bin" bash -c \
    "'$root/fs/usr/bin/brevane-render' --help | grep -q 'usage: brevane-render'"

if [ "$failures" -ne 0 ]; then
    cat "$root/lintian.txt" 2> /dev/null || true
    exit 1
fi
finish_check
