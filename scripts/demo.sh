#!/usr/bin/env bash
# Runs Ombrel against a local Nimbrel service (the emulator) with sample
# content: installs what is missing, builds the program and the emulator
# only, starts the emulator on 127.0.0.1 with its own certificate, points a
# private configuration and data folder of the client at it (your own
# ~/.config/Umberlith and ~/.local/share stay untouched), prints the demo
# account, starts Ombrel and stops the emulator when the window closes.
#
#   bash scripts/demo.sh [--reset] [--no-setup]
#     --reset     forget the demo's settings, session, task lists and disk first
#     --no-setup  skip the package check and the build
#   OMBREL_DEMO_HOME   demo folder (default: build/demo-home)
#   OMBREL_BUILD_DIR   build folder to build and run from (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

reset=0
setup=1
for arg in "$@"; do
  case "$arg" in
    --reset) reset=1 ;;
    --no-setup) setup=0 ;;
    -h|--help) sed -n '2,13p' "$0"; exit 0 ;;
    *) echo "demo.sh: unknown option $arg" >&2; exit 2 ;;
  esac
done

build="${OMBREL_BUILD_DIR:-build}"
case "$build" in /*) ;; *) build="$root/$build" ;; esac

say() { echo "demo.sh: $*"; }

if [ "$setup" -eq 1 ]; then
  # Only what the demo runs: the program and the emulator, not every test and
  # benchmark (a first run installs packages and builds for a few minutes).
  say "checking the packages (installs what is missing; asks for sudo then)"
  bash scripts/setup.sh --no-build
  if [ ! -f "$build/build.ninja" ]; then
    say "configuring the build in $build"
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  fi
  say "building ombrel and ombrel-emulator in $build"
  cmake --build "$build" -j"$(nproc)" --target ombrel ombrel-emulator
fi
emulator="$build/emulator/ombrel-emulator"
client="$build/app/ombrel"
for binary in "$emulator" "$client"; do
  if [ ! -x "$binary" ]; then
    echo "demo.sh: $binary is missing; run without --no-setup to build it" >&2
    exit 1
  fi
done

home="${OMBREL_DEMO_HOME:-$build/demo-home}"
if [ "$reset" -eq 1 ] && [ -d "$home" ]; then
  rm -rf -- "$home"
fi
# The folder holds the session's cookies and tokens: owner-only.
umask 077
mkdir -p "$home/config/Umberlith" "$home/data" "$home/cache" "$home/emulator" "$home/disk"

emulator_pid=""
stop_emulator() {
  if [ -n "$emulator_pid" ] && kill -0 "$emulator_pid" 2>/dev/null; then
    kill -TERM "$emulator_pid" 2>/dev/null || true
    wait "$emulator_pid" 2>/dev/null || true
  fi
  emulator_pid=""
}
trap stop_emulator EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# Starts the emulator on the given ports (0 = any free one) and waits for READY.
# Returns non-zero when it exits before that.
start_emulator() {
  local http_port=$1 https_port=$2
  local out="$home/emulator/emulator.out"
  : > "$out"
  "$emulator" --sample --disk "$home/disk" --state-dir "$home/emulator" \
    --http-port "$http_port" --https-port "$https_port" \
    > "$out" 2> "$home/emulator/emulator.log" &
  emulator_pid=$!
  say "starting the emulator with the sample disk"
  # The first start writes the sample's large file, which takes a moment.
  for _ in $(seq 1 600); do
    if grep -qx READY "$out"; then
      return 0
    fi
    if ! kill -0 "$emulator_pid" 2>/dev/null; then
      wait "$emulator_pid" 2>/dev/null || true
      emulator_pid=""
      return 1
    fi
    sleep 0.1
  done
  echo "demo.sh: the emulator did not get ready in 60 s (see $home/emulator/emulator.log)" >&2
  stop_emulator
  exit 1
}

value_of() {
  sed -n "s/^$1=//p" "$home/emulator/emulator.out" | head -n 1
}

# Stored downloads name the service's address, ports included: keep the ports
# of the first run so paused downloads resume after the demo is started again.
http_port=0
https_port=0
if [ -f "$home/ports" ]; then
  read -r http_port https_port < "$home/ports" || true
fi
if ! start_emulator "${http_port:-0}" "${https_port:-0}"; then
  if [ "${http_port:-0}" != 0 ] || [ "${https_port:-0}" != 0 ]; then
    echo "demo.sh: ports $http_port/$https_port are taken, using free ones (paused downloads restart from their stored state on the new address)" >&2
    start_emulator 0 0 || { cat "$home/emulator/emulator.log" >&2; exit 1; }
  else
    cat "$home/emulator/emulator.log" >&2
    exit 1
  fi
fi
http_port=$(value_of HTTP_PORT)
https_port=$(value_of HTTPS_PORT)
echo "$http_port $https_port" > "$home/ports"
fragment=$(value_of SETTINGS)
disk=$(value_of DISK)

# The client's settings file keeps its session tokens; only the endpoint group
# is replaced by the emulator's.
conf="$home/config/Umberlith/Ombrel.conf"
tmp="$conf.demo-tmp"
if [ -f "$conf" ]; then
  awk '/^\[/ { skip = ($0 == "[Endpoints]") } !skip' "$conf" > "$tmp"
else
  : > "$tmp"
fi
if [ -s "$tmp" ]; then
  echo >> "$tmp"
fi
cat "$fragment" >> "$tmp"
chmod 600 "$tmp"
mv -f "$tmp" "$conf"

cat <<EOF

  Ombrel demo
  -----------
  Service   emulator on https://127.0.0.1:$https_port (pid $emulator_pid)
  Disk      $disk
  Settings  $conf

  Sign in with   user name: demo       password: demo-password
  With captcha:  user name: captcha    password: captcha-password

  The emulator stops when the Ombrel window closes.

EOF

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "demo.sh: no display found; run it in a desktop session (or under xvfb-run)" >&2
fi

say "starting Ombrel"
status=0
XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" XDG_CACHE_HOME="$home/cache" \
  "$client" || status=$?
say "Ombrel ended; stopping the emulator"
stop_emulator
exit "$status"
