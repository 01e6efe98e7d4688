#!/usr/bin/env bash
# Builds and runs the listing benchmark (Release build in build/).
set -euo pipefail
cd "$(dirname "$0")/../.."
if [ ! -f build/build.ninja ]; then
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
fi
cmake --build build --target bench_listing
QT_QPA_PLATFORM=offscreen build/bench/listing/bench_listing "$@"
