#!/usr/bin/env bash
# Configures and builds in build/ (Release, ccache, one job per processor or BREVANE_JOBS). With
# --main, only what the main job needs: the plug-ins (VST3, LV2, CLAP), the standalone application and the command-line renderer
# (no tests, benchmarks or measuring tools); otherwise everything.
set -euo pipefail
cd "$(dirname "$0")/.."
# Paths inside the checkout count as relative for ccache, so every clone shares one cache.
export CCACHE_BASEDIR="$PWD"
jobs=${BREVANE_JOBS:-$(nproc)}
if [ "${1:-}" = "--main" ]; then
    cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DBREVANE_BUILD_TESTS=OFF -DBREVANE_BUILD_BENCH=OFF \
        > build.log 2>&1 || { cat build.log; exit 1; }
    cmake --build build -j"$jobs" --target brevane-main \
        >> build.log 2>&1 || { tail -n 60 build.log; exit 1; }
else
    cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DBREVANE_BUILD_TESTS=ON -DBREVANE_BUILD_BENCH=ON \
        > build.log 2>&1 || { cat build.log; exit 1; }
    cmake --build build -j"$jobs" "$@" >> build.log 2>&1 || { tail -n 60 build.log; exit 1; }
fi
