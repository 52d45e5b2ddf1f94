#!/usr/bin/env bash
# Configures and builds in build/ (Release, ccache, two jobs). With --main, only what the main job
# needs: the plug-ins (VST3, LV2, CLAP), the standalone application and the command-line renderer
# (no tests, benchmarks or measuring tools); with --windows, the 64-bit Windows build in
# build-windows/ (scripts/windows/build.sh); otherwise everything.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "${1:-}" = "--windows" ]; then
    shift
    exec bash scripts/windows/build.sh "$@"
fi
# Paths inside the checkout count as relative for ccache, so every clone shares one cache.
export CCACHE_BASEDIR="$PWD"
if [ "${1:-}" = "--main" ]; then
    cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DBREVANE_BUILD_TESTS=OFF -DBREVANE_BUILD_BENCH=OFF \
        > build.log 2>&1 || { cat build.log; exit 1; }
    cmake --build build -j2 --target Brevane_VST3 Brevane_LV2 Brevane_CLAP Brevane_Standalone brevane-render brevane-demo-clip \
        >> build.log 2>&1 || { tail -n 60 build.log; exit 1; }
else
    cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DBREVANE_BUILD_TESTS=ON -DBREVANE_BUILD_BENCH=ON \
        > build.log 2>&1 || { cat build.log; exit 1; }
    cmake --build build -j2 "$@" >> build.log 2>&1 || { tail -n 60 build.log; exit 1; }
fi
