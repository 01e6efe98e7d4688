#!/usr/bin/env bash
# Set-up, build, and every test. Exit status is the tests' verdict.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cd build
ctest --output-on-failure -j2 "$@"
