#!/usr/bin/env bash
# Pictures of Ombrel as a user sees it, taken under Xvfb with a real OpenGL
# context (the software backend misdraws the Material shadows, so its pictures
# prove nothing), by the window tests driving the program against the emulator:
#   - the login window (progress, form, captcha, errors),
#   - the main window (folder list, menus, grid, recycle bin),
#   - the transfers page (downloading, paused, finished).
#   - the login window and the main window again at 200 % (QT_SCALE_FACTOR=2),
#     as on a high-DPI screen: icons and text must be as sharp as at 100 %.
# Everything goes to <build>/screenshots/; the pictures the README shows are
# copied to docs/screenshots/ (login-form.png, main-window.png, transfers.png,
# login-form-200.png, main-window-200.png).
#   Usage: scripts/screenshots.sh [build-dir]      (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=$(cd "${1:-build}" && pwd)
for binary in tests/qml/tst_qml_loginwindow tests/qml-main/tst_qml_main tests/qml-views/tst_qml_views emulator/ombrel-emulator; do
  [ -x "$build/$binary" ] || { echo "screenshots.sh: build $binary first ($build/$binary missing)" >&2; exit 1; }
done
out="$build/screenshots"
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
mkdir -p "$out"

# Runs one window test under its own Xvfb with a fresh home. SCALE (a factor)
# runs it scaled, on a screen large enough for the scaled window, with its
# pictures in a folder of their own.
shoot() {
  local name=$1; shift
  local scale=${SCALE:-1}
  local pictures=$out screen="1280x800x24"
  if [ "$scale" != 1 ]; then
    pictures="$out/scale-$scale"
    screen="$((1280 * scale))x$((800 * scale))x24"
    mkdir -p "$pictures"
  fi
  local h="$home/$name"
  mkdir -p "$h/config" "$h/data" "$h/cache" "$h/runtime"
  chmod 700 "$h/runtime"
  echo "screenshots.sh: $name"
  env -u QT_QUICK_BACKEND \
    QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR="$scale" \
    XDG_CONFIG_HOME="$h/config" XDG_DATA_HOME="$h/data" XDG_CACHE_HOME="$h/cache" \
    XDG_RUNTIME_DIR="$h/runtime" OMBREL_TEST_HOME="$h" \
    OMBREL_EMULATOR="$build/emulator/ombrel-emulator" \
    OMBREL_SCREENSHOT_DIR="$pictures" MESA_SHADER_CACHE_DISABLE=true \
    xvfb-run -a -s "-screen 0 $screen" "$@" > "$out/$name.log" 2>&1 \
    || { echo "screenshots.sh: $name failed, see $out/$name.log" >&2; return 1; }
}

shoot login "$build/tests/qml/tst_qml_loginwindow"
shoot main-window "$build/tests/qml-main/tst_qml_main" -input "$root/tests/qml-main/data/tst_screenshots.qml"
shoot transfers "$build/tests/qml-views/tst_qml_views" -input "$root/tests/qml-views/data/tst_transfers.qml"
SCALE=2 shoot login-200 "$build/tests/qml/tst_qml_loginwindow"
SCALE=2 shoot main-window-200 "$build/tests/qml-main/tst_qml_main" -input "$root/tests/qml-main/data/tst_screenshots.qml"

mkdir -p docs/screenshots
cp "$out/login-form.png" docs/screenshots/login-form.png
cp "$out/folder-list.png" docs/screenshots/main-window.png
cp "$out/transfers-downloading.png" docs/screenshots/transfers.png
cp "$out/scale-2/login-form-captcha.png" docs/screenshots/login-form-200.png
cp "$out/scale-2/folder-list.png" docs/screenshots/main-window-200.png
echo "Screenshots in $out; docs/screenshots/ updated:"
ls -1 docs/screenshots
