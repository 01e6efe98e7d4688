#!/usr/bin/env bash
# Pictures of the login window as a user sees it: the progress view, the form,
# the form with the captcha row and the error view, written to
# <build>/screenshots/. Runs the login window test against the emulator under
# Xvfb with a real OpenGL context (the software backend misdraws the Material
# shadows, so its pictures prove nothing).
#   Usage: scripts/screenshots.sh [build-dir]      (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(cd "${1:-build}" && pwd)
[ $# -gt 0 ] && shift
test_bin="$build/tests/qml/tst_qml_loginwindow"
[ -x "$test_bin" ] || { echo "Build tst_qml_loginwindow and ombrel-emulator first ($test_bin missing)" >&2; exit 1; }
out="$build/screenshots"
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
mkdir -p "$out" "$home/config" "$home/data" "$home/cache" "$home/runtime"
chmod 700 "$home/runtime"

env -u QT_QUICK_BACKEND \
  QT_QPA_PLATFORM=xcb \
  XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" XDG_CACHE_HOME="$home/cache" \
  XDG_RUNTIME_DIR="$home/runtime" OMBREL_TEST_HOME="$home" \
  OMBREL_EMULATOR="$build/emulator/ombrel-emulator" \
  OMBREL_SCREENSHOT_DIR="$out" MESA_SHADER_CACHE_DISABLE=true \
  xvfb-run -a -s "-screen 0 1280x800x24" "$test_bin" "$@"
echo "Screenshots in $out:"
ls -1 "$out"
