#!/usr/bin/env bash
# The main window with a folder of 50,000 entries, under Xvfb with the OpenGL
# scene graph: time to the first rows, frame gaps while the folder opens and
# while the list scrolls, and the memory after three listings in a row. Uses
# the main-window test program and the emulator of build/.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
if [ ! -f build/build.ninja ]; then
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
fi
cmake --build build --target tst_qml_main ombrel-emulator
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
mkdir -p "$home/runtime"
chmod 700 "$home/runtime"
cd build/tests/qml-main
env -u QT_QUICK_BACKEND QT_QPA_PLATFORM=xcb \
  XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" XDG_CACHE_HOME="$home/cache" \
  XDG_RUNTIME_DIR="$home/runtime" OMBREL_TEST_HOME="$home" QML_XHR_ALLOW_FILE_READ=1 OMBREL_PROGRAM_TIMINGS=1 \
  OMBREL_EMULATOR="$root/build/emulator/ombrel-emulator" \
  xvfb-run -a -s "-screen 0 1280x800x24" \
  ./tst_qml_main -input "$root/bench/bigfolder/BigFolder.qml" 2>&1 | grep -E 'BENCH|FAIL|PASS|Totals'
