#!/usr/bin/env bash
# The Windows build (`bash scripts/build.sh --windows`): installs the cross toolchain (Debian's
# mingw-w64, Wine for the build's own steps, NSIS), builds the Windows libraries (cached, see
# build-libs.sh) and the Windows artefacts into build-windows/: the VST3 bundle, the CLAP, the
# standalone Brevane.exe, brevane-render.exe, brevane-host.exe, the unit tests, the installer and a
# zip of the same files (build-windows/package/).
#   BREVANE_JOBS           compile jobs (default: one per processor)
#   BREVANE_WINDOWS_TESTS  OFF leaves the unit tests out
set -euo pipefail
cd "$(dirname "$0")/../.."
export CCACHE_BASEDIR="$PWD"
jobs="${BREVANE_JOBS:-$(nproc)}"

needed=(g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix libz-mingw-w64-dev wine wine64 nsis zip dpkg-dev cmake pkg-config)
missing=()
for package in "${needed[@]}"; do
    dpkg-query -W -f '${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "installing ${missing[*]}" >&2
    flock /tmp/brevane-apt.lock apt-get install -y --no-install-recommends "${missing[@]}" >&2
fi

libs="$(BREVANE_JOBS="$jobs" bash scripts/windows/build-libs.sh)"

# The build runs its own Windows programs (the VST3 preset writer) under Wine, in a prefix of its
# own so that nobody's ~/.wine is touched.
export WINEPREFIX="$PWD/build-windows/wine" WINEDEBUG=-all
mkdir -p build-windows
cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw-w64.cmake -DBREVANE_WINDOWS_LIBS="$libs" \
    -DCMAKE_BUILD_TYPE=Release -DBREVANE_BUILD_TESTS="${BREVANE_WINDOWS_TESTS:-ON}" -DBREVANE_BUILD_BENCH=OFF \
    > build-windows/build.log 2>&1 || { cat build-windows/build.log; exit 1; }
targets=(brevane-windows-package brevane-host)
[ "${BREVANE_WINDOWS_TESTS:-ON}" = ON ] && targets+=(brevane-tests)
cmake --build build-windows -j"$jobs" --target "${targets[@]}" "$@" >> build-windows/build.log 2>&1 \
    || { tail -n 60 build-windows/build.log; exit 1; }
echo "Windows artefacts in build-windows/package/" >&2
