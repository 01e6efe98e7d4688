#!/usr/bin/env bash
# Set-up, build, and every test. Exit status is the tests' verdict.
#
#   bash scripts/test.sh [--repeat N] [ctest options...]
#
# --repeat N runs the whole suite N times in a row and stops at the first run
# that fails; every run prints its own time. Other options go to ctest (e.g.
# -R tst_qml to pick tests). OMBREL_TEST_JOBS sets how many tests run at once.
# The whole suite (no tests picked) then builds and checks the Debian package
# and runs the C++ tests again under AddressSanitizer and
# UndefinedBehaviorSanitizer (scripts/sanitize.sh; OMBREL_SANITIZE=0 leaves
# that out).
set -euo pipefail
cd "$(dirname "$0")/.."

repeat=1
ctest_args=()
while [ $# -gt 0 ]; do
  case "$1" in
    --repeat)
      [ $# -ge 2 ] || { echo "--repeat needs a number" >&2; exit 2; }
      repeat=$2
      shift 2
      ;;
    --repeat=*)
      repeat=${1#--repeat=}
      shift
      ;;
    *)
      ctest_args+=("$1")
      shift
      ;;
  esac
done
if ! [[ "$repeat" =~ ^[1-9][0-9]*$ ]]; then
  echo "--repeat needs a whole number of at least 1, not '$repeat'" >&2
  exit 2
fi

bash scripts/setup.sh
cd build

# Most tests wait on their peers (the emulator, nginx, a D-Bus daemon) far more
# than they compute, so more of them run at once than there are cores.
jobs=${OMBREL_TEST_JOBS:-$(( $(nproc) * 2 ))}

for ((run = 1; run <= repeat; run++)); do
  [ "$repeat" -gt 1 ] && echo "=== suite run $run of $repeat"
  start=$(date +%s.%N)
  status=0
  ctest --output-on-failure -j"$jobs" ${ctest_args[@]+"${ctest_args[@]}"} || status=$?
  seconds=$(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { printf "%.1f", b - a }')
  if [ "$status" -ne 0 ]; then
    echo "=== suite run $run of $repeat failed after ${seconds} s"
    exit "$status"
  fi
  echo "=== suite run $run of $repeat passed in ${seconds} s"
done

# The whole suite (no tests picked) also builds and checks the Debian package,
# and runs the C++ tests under the sanitizers.
if [ ${#ctest_args[@]} -eq 0 ]; then
  cd ..
  bash scripts/package-check.sh
  if [ "${OMBREL_SANITIZE:-1}" != 0 ]; then
    start=$(date +%s)
    bash scripts/sanitize.sh
    echo "=== sanitizer build and tests passed in $(( $(date +%s) - start )) s"
  fi
fi
