#!/usr/bin/env bash
# Configures and builds everything in build/ (Release, ccache, two jobs).
set -euo pipefail
cd "$(dirname "$0")/.."
# Paths inside the checkout count as relative for ccache, so every clone shares one cache.
export CCACHE_BASEDIR="$PWD"
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release > build.log 2>&1 || { cat build.log; exit 1; }
cmake --build build -j2 "$@" >> build.log 2>&1 || { tail -n 60 build.log; exit 1; }
