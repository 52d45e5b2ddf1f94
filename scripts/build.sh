#!/usr/bin/env bash
# Configures and builds in build/ (Release, ccache, one job per processor or BREVANE_JOBS). With
# --main, only what the main job needs: the plug-ins (VST3, LV2, CLAP), the standalone application
# and the command-line renderer (no tests, benchmarks or measuring tools); otherwise everything.
# With --arm64, the same for Linux on arm64, cross-built into build-arm64/ (the cross compiler,
# qemu-user and the arm64 libraries are installed first when missing): every format, the renderer,
# the test host, the tests and the benchmarks, and the Debian package brevane_<version>_arm64.deb.
# With --windows, the 64-bit Windows build in build-windows/ (scripts/windows/build.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "${1:-}" = "--windows" ]; then
    shift
    exec bash scripts/windows/build.sh "$@"
fi
# Paths inside the checkout count as relative for ccache, so every clone shares one cache.
export CCACHE_BASEDIR="$PWD"
jobs=${BREVANE_JOBS:-$(nproc)}
if [ "${1:-}" = "--arm64" ]; then
    shift
    bash scripts/install-deps-arm64.sh
    # The JUCE modules are sources: the amd64 package's CMake config serves the cross build.
    juce_config=$(dpkg -L juce-modules-source | grep '/JUCEConfig.cmake$' | head -n 1)
    cmake -S . -B build-arm64 -DCMAKE_BUILD_TYPE=Release -DBREVANE_BUILD_TESTS=ON -DBREVANE_BUILD_BENCH=ON \
        -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-aarch64-linux-gnu.cmake -DJUCE_DIR="$(dirname "$juce_config")" \
        > build-arm64.log 2>&1 || { cat build-arm64.log; exit 1; }
    cmake --build build-arm64 -j"$jobs" "$@" >> build-arm64.log 2>&1 || { tail -n 60 build-arm64.log; exit 1; }
    # dpkg-shlibdeps reads the arm64 binaries with the cross binutils and the arm64 libraries' symbols.
    (cd build-arm64 && DEB_HOST_ARCH=arm64 DEB_HOST_GNU_TYPE=aarch64-linux-gnu cpack -G DEB) \
        >> build-arm64.log 2>&1 || { tail -n 60 build-arm64.log; exit 1; }
elif [ "${1:-}" = "--main" ]; then
    cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DBREVANE_BUILD_TESTS=OFF -DBREVANE_BUILD_BENCH=OFF \
        > build.log 2>&1 || { cat build.log; exit 1; }
    cmake --build build -j"$jobs" --target brevane-main \
        >> build.log 2>&1 || { tail -n 60 build.log; exit 1; }
else
    cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DBREVANE_BUILD_TESTS=ON -DBREVANE_BUILD_BENCH=ON \
        > build.log 2>&1 || { cat build.log; exit 1; }
    cmake --build build -j"$jobs" "$@" >> build.log 2>&1 || { tail -n 60 build.log; exit 1; }
fi
