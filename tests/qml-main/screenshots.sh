#!/bin/sh
# Pictures of the main window under Xvfb with the OpenGL backend (the software
# backend draws Material shadows and ripples unfaithfully):
#   tests/qml-main/screenshots.sh [build dir] [output dir]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../../build}
out=${2:-$build/screenshots/main-window}
build=$(cd "$build" && pwd)
mkdir -p "$out"
out=$(cd "$out" && pwd)
home=$build/test-home/tst_qml_main-screenshots
rm -rf "$home"
mkdir -p "$home/runtime"
chmod 700 "$home/runtime"
cd "$build/tests/qml-main"
env -u QT_QUICK_BACKEND \
    XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" XDG_CACHE_HOME="$home/cache" \
    XDG_RUNTIME_DIR="$home/runtime" OMBREL_TEST_HOME="$home" \
    OMBREL_EMULATOR="$build/emulator/ombrel-emulator" OMBREL_SCREENSHOT_DIR="$out" \
    QT_QPA_PLATFORM=xcb \
    xvfb-run -a -s "-screen 0 1280x800x24" \
    ./tst_qml_main -input "$here/data/tst_screenshots.qml"
echo "Screenshots in $out"
