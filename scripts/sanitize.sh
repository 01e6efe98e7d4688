#!/usr/bin/env bash
# The C++ tests again, built with AddressSanitizer and UndefinedBehaviorSanitizer
# and with assertions on (Q_ASSERT and assert: no NDEBUG, no QT_NO_DEBUG), in a
# build folder of their own (build-sanitize/). Exit status is the verdict.
#
#   bash scripts/sanitize.sh [ctest options...]
#
# OMBREL_SANITIZE_DIR names another build folder. ccache, when installed,
# keeps a rebuild short.
#
# Only the test programs and the peers they start (the emulator, ombrel-dl)
# are built. The Qt Quick tests stay in the main build: their time goes to the
# software renderer and the QML engine, code of Qt's that is not instrumented.
# The programs the tests start are instrumented too. AddressSanitizer and
# LeakSanitizer reports, from a test or from a child, go to files under
# build-sanitize/sanitizer-logs/, and any such file fails the run even when the
# test itself passed; UndefinedBehaviorSanitizer prints its report and stops
# the process, which fails the test (or the test whose peer it was).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${OMBREL_SANITIZE_DIR:-$root/build-sanitize}

flags="-O1 -g1 -fno-omit-frame-pointer -fsanitize=address,undefined -fno-sanitize-recover=all"
launcher=()
if command -v ccache >/dev/null 2>&1; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  export CCACHE_BASEDIR=$root
fi
start=$(date +%s)
if [ ! -f "$build/build.ninja" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    "-DCMAKE_CXX_FLAGS_DEBUG=$flags" \
    "-DCMAKE_EXE_LINKER_FLAGS=-fsanitize=address,undefined" \
    "${launcher[@]}" >/dev/null
fi

# The speed limit test measures how evenly bytes arrive over a few seconds:
# under the sanitizers every process runs several times slower and that
# figure stops meaning what it measures. It runs in the main build only.
measuring="tst_dlratelimit"
# The C++ tests are the test programs of ours (those given a test home) not
# run on Qt Quick's software backend; a test program's target has the test's
# name.
tests=$(ctest --test-dir "$build" --show-only=json-v1 | python3 -c '
import json, sys
measuring = sys.argv[1].split()
for t in json.load(sys.stdin)["tests"]:
    env = next((p["value"] for p in t.get("properties", []) if p["name"] == "ENVIRONMENT"), [])
    ours = any(e.startswith("OMBREL_TEST_HOME=") for e in env)
    if ours and "QT_QUICK_BACKEND=software" not in env and t["name"] not in measuring:
        print(t["name"])
' "$measuring")
[ -n "$tests" ] || { echo "sanitize: no tests found" >&2; exit 1; }
# shellcheck disable=SC2086 # one target a word
nice cmake --build "$build" -j"$(nproc)" --target $tests
built=$(date +%s)
echo "=== sanitizer build: $((built - start)) s"

logs=$build/sanitizer-logs
rm -rf "$logs"
mkdir -p "$logs"
# Leak checking stays on; the suppressions name only leaks inside system
# libraries, each with the reason.
export ASAN_OPTIONS="log_path=$logs/asan:detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1"
export LSAN_OPTIONS="suppressions=$root/tests/support/sanitizer/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=$root/tests/support/sanitizer/ubsan.supp"

regex=$(echo "$tests" | paste -sd'|')
jobs=${OMBREL_TEST_JOBS:-$(( $(nproc) * 2 ))}
status=0
(cd "$build" && ctest --output-on-failure -j"$jobs" -R "^($regex)\$" "$@") || status=$?
echo "=== sanitizer tests: $(( $(date +%s) - built )) s"

reports=$(find "$logs" -type f | sort)
if [ -n "$reports" ]; then
  for f in $reports; do
    echo "=== $f"
    cat "$f"
  done
  echo "sanitize: the sanitizers reported the faults above" >&2
  [ "$status" -ne 0 ] || status=1
fi
exit "$status"
