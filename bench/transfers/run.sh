#!/usr/bin/env bash
# The transfers page with 500 downloads, under Xvfb with the OpenGL scene
# graph: the time to add them (three run at once, the others queued), the
# frame gaps while the page's list scrolls, and the program's CPU time while
# nothing changes but the progress of the three running ones. Uses the
# main-window test program and the emulator of build/.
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
# The benchmark reads the process's CPU times from /proc/self/stat.
env -u QT_QUICK_BACKEND QT_QPA_PLATFORM=xcb QML_XHR_ALLOW_FILE_READ=1 \
  XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" XDG_CACHE_HOME="$home/cache" \
  XDG_RUNTIME_DIR="$home/runtime" OMBREL_TEST_HOME="$home" \
  OMBREL_EMULATOR="$root/build/emulator/ombrel-emulator" \
  xvfb-run -a -s "-screen 0 1280x800x24" \
  ./tst_qml_main -input "$root/bench/transfers/Transfers.qml" 2>&1 | grep -E 'BENCH|FAIL|PASS|Totals'
