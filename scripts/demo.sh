#!/usr/bin/env bash
# Set-up, build, then runs Ombrel.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
exec ./build/app/ombrel "$@"
