#!/usr/bin/env bash
# Builds the Windows libraries the cross build links (libpng, libjpeg, FLAC, Ogg/Vorbis, FFTW in
# single precision, libebur128 for the tests) static from Debian's own source packages, at the
# versions of the Linux packages installed here, into a folder keyed by those versions and the
# compiler's: a second run with the same versions finds the folder and costs nothing.
# Prints the folder. Needs root for apt (a deb-src line, apt-get update) only on a cold cache.
#   BREVANE_WINDOWS_LIBS_CACHE  parent folder (default /var/cache/brevane-windows-libs)
#   BREVANE_JOBS                compile jobs (default 3)
set -euo pipefail
log() { echo "windows libs: $*" >&2; }
here="$(cd "$(dirname "$0")/../.." && pwd)"
cache="${BREVANE_WINDOWS_LIBS_CACHE:-/var/cache/brevane-windows-libs}"
jobs="${BREVANE_JOBS:-3}"
toolchain="$here/cmake/toolchain-mingw-w64.cmake"

# apt-get source reads deb-src lines; Debian's own sources file has only binary ones.
srcfile=/etc/apt/sources.list.d/brevane-deb-src.sources
if [ ! -f "$srcfile" ]; then
    # The same mirrors and suites as the binary lines (security updates included).
    awk '/^Types:/{print "Types: deb-src"; next} {print}' /etc/apt/sources.list.d/debian.sources > "$srcfile.tmp"
    mv "$srcfile.tmp" "$srcfile"
    flock /tmp/brevane-apt.lock apt-get update -qq >&2
fi

# Source package and the installed binary package whose version it should match.
sources=(libpng1.6:libpng-dev libjpeg-turbo:libjpeg62-turbo-dev libogg:libogg-dev libvorbis:libvorbis-dev
         flac:libflac-dev fftw3:libfftw3-dev libebur128:libebur128-dev nlohmann-json3:nlohmann-json3-dev)
# The installed package's own source version where the archive still has it, else the archive's
# newest (a security update replaces the older source).
source_version() {
    local installed available
    installed="$(dpkg-query -W -f '${source:Version}' "${1#*:}")"
    available="$(apt-cache showsrc "${1%%:*}" | awk '/^Version:/{print $2}')"
    if grep -qxF "$installed" <<< "$available"; then
        echo "$installed"
    else
        sort -V <<< "$available" | tail -n 1
    fi
}
key="$(x86_64-w64-mingw32-gcc-posix -dumpfullversion)"
versions=()
for s in "${sources[@]}"; do
    v="$(source_version "$s")"
    [ -n "$v" ] || { echo "windows libs: no source package ${s%%:*}" >&2; exit 1; }
    versions+=("$v")
    key="$key ${s%%:*}=$v"
done
key="$key $(sha256sum "$0" "$toolchain" | sha256sum | cut -c1-16)"
prefix="$cache/$(printf '%s' "$key" | sha256sum | cut -c1-16)"
if [ -f "$prefix/.complete" ]; then
    echo "$prefix"
    exit 0
fi

log "building into $prefix ($key)"
work="$(mktemp -d "${TMPDIR:-/tmp}/brevane-winlibs.XXXXXX")"
trap 'rm -rf "$work"' EXIT
chmod 755 "$work" # apt's download user writes into it
rm -rf "$prefix"
mkdir -p "$prefix/lib" "$prefix/include"

# apt-get source reads deb-src lines; Debian's own sources file has only binary ones.
cd "$work"
for i in "${!sources[@]}"; do
    pkg="${sources[$i]%%:*}"
    apt-get source --download-only -qq "$pkg=${versions[$i]}" >&2
    dpkg-source --no-check -x "$pkg"_*.dsc "src-$pkg" > /dev/null
done

build() { # folder, cmake options...
    local src="$1"; shift
    cmake -S "$src" -B "$src/_build" -G "Unix Makefiles" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
        -DBREVANE_WINDOWS_LIBS="$prefix" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
        -DBUILD_SHARED_LIBS=OFF -DBUILD_TESTING=OFF -DCMAKE_POLICY_DEFAULT_CMP0074=NEW "$@" > "$src.log" 2>&1 \
        && cmake --build "$src/_build" -j"$jobs" >> "$src.log" 2>&1 \
        && cmake --install "$src/_build" >> "$src.log" 2>&1 \
        || { tail -n 40 "$src.log" >&2; log "failed: $src"; exit 1; }
    log "built $src"
}
zlib=(-DZLIB_INCLUDE_DIR=/usr/x86_64-w64-mingw32/include -DZLIB_LIBRARY=/usr/x86_64-w64-mingw32/lib/libz.a)
build src-libogg -DINSTALL_DOCS=OFF
# Debian builds libvorbis with its configure's -ffast-math -fsigned-char at -O2: the same here, so
# that Ogg Vorbis decodes to the Linux build's samples.
build src-libvorbis -DOGG_ROOT="$prefix" -DCMAKE_C_FLAGS_RELEASE="-O2 -ffast-math -fsigned-char -DNDEBUG"
build src-flac -DOGG_ROOT="$prefix" -DBUILD_CXXLIBS=OFF -DBUILD_PROGRAMS=OFF -DBUILD_EXAMPLES=OFF \
    -DBUILD_DOCS=OFF -DINSTALL_MANPAGES=OFF -DWITH_STACK_PROTECTOR=OFF
build src-libpng1.6 "${zlib[@]}" -DPNG_SHARED=OFF -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF
build src-libjpeg-turbo -DENABLE_SHARED=OFF -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF
# The framework's loader reads libjpeg's internal header, which Debian's package installs too.
cp src-libjpeg-turbo/jpegint.h "$prefix/include/"
# The framework includes jpeglib.h inside a namespace of its own after <windows.h>, whose rpcndr.h
# defines boolean globally, so the header's guarded typedef would leave the namespace without one.
# The type is the same unsigned char either way (the library was compiled with it).
sed -i 's|^#ifndef __RPCNDR_H__ .*|#if 1 /* boolean in every namespace that includes this */|' "$prefix/include/jconfig.h"
# The same SIMD kernels as Debian's amd64 build (SSE, AVX), chosen at run time. Windows has no
# memalign: FFTW aligns its buffers itself (CFLAGS is added to the toolchain's flags).
CFLAGS=-DWITH_OUR_MALLOC build src-fftw3 -DENABLE_FLOAT=ON -DENABLE_SSE=ON -DENABLE_SSE2=ON -DENABLE_AVX=ON \
    -DENABLE_THREADS=OFF -DBUILD_TESTS=OFF
build src-libebur128 -DENABLE_INTERNAL_QUEUE_H=ON
# Header-only; its Debian CMake config would add /usr/include (the Linux headers) to the build.
cp -r src-nlohmann-json3/single_include/nlohmann "$prefix/include/"
cp /usr/x86_64-w64-mingw32/lib/libz.a "$prefix/lib/"
cp /usr/x86_64-w64-mingw32/include/zlib.h /usr/x86_64-w64-mingw32/include/zconf.h "$prefix/include/"
echo "$key" > "$prefix/.complete"
echo "$prefix"
