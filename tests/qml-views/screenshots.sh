#!/usr/bin/env bash
# Screenshots of the transfers, search, share and preview views under Xvfb with
# the real OpenGL scene graph (the software backend of the ctest run draws
# Material shadows and highlights differently).
#   tests/qml-views/screenshots.sh [build dir] [output dir] [test functions...]
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
out=$(mkdir -p "${2:-$build/screenshots/views}" && cd "${2:-$build/screenshots/views}" && pwd)
shift $(( $# > 2 ? 2 : $# ))
home=$build/test-home/tst_qml_views-screenshots
mkdir -p "$home/runtime"
chmod 700 "$home/runtime"
export XDG_CONFIG_HOME=$home/config XDG_DATA_HOME=$home/data XDG_CACHE_HOME=$home/cache XDG_RUNTIME_DIR=$home/runtime
export OMBREL_TEST_HOME=$home OMBREL_EMULATOR=$build/emulator/ombrel-emulator
export OMBREL_SCREENSHOT_DIR=$out QT_QPA_PLATFORM=xcb
unset QT_QUICK_BACKEND
xvfb-run -a -s "-screen 0 1280x800x24" \
  "$build/tests/qml-views/tst_qml_views" -input "$(dirname "$0")/data" "$@"
echo "Screenshots in $out"
