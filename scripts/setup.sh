#!/usr/bin/env bash
# Installs what the build, the tests and the demo need (skipping what is present),
# then configures and builds into build/. Safe to run again: it only redoes what
# changed.  Usage: scripts/setup.sh [--no-build]
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  build-essential cmake ninja-build pkg-config ccache
  qtbase5-dev qtdeclarative5-dev qtquickcontrols2-5-dev
  qml-module-qtquick2 qml-module-qtquick-window2 qml-module-qtquick-layouts
  qml-module-qtquick-controls qml-module-qtquick-controls2 qml-module-qtquick-dialogs
  qml-module-qtgraphicaleffects qml-module-qttest qml-module-qt-labs-settings libqt5svg5
  fonts-roboto fonts-font-awesome fonts-wqy-microhei xvfb xauth imagemagick
  libcpp-httplib-dev libssl-dev openssl
  nginx-light aria2 curl time
  dbus-daemon
  dpkg-dev file fakeroot lintian appstream desktop-file-utils librsvg2-bin x11-utils qttools5-dev-tools
  fuse3 python3-fusepy eatmydata
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
# npm may already come with a Node.js installed from elsewhere, which conflicts
# with Debian's npm package: only ask for Debian's when there is no npm at all.
if ! command -v npm >/dev/null 2>&1; then
  missing+=(nodejs npm)
fi
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi

# Icons come from the pinned npm package (package-lock.json holds its hash);
# the build copies only the icons the interface uses.
if [ -f resources/icons/package.json ]; then
  if [ ! -d resources/icons/node_modules ] || [ resources/icons/package-lock.json -nt resources/icons/node_modules ]; then
    (cd resources/icons && npm ci --no-audit --no-fund --loglevel=error && touch node_modules)
  fi
fi

[ "${1:-}" = "--no-build" ] && exit 0

if [ ! -f build/build.ninja ]; then
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
fi
cmake --build build -j"$(nproc)"
