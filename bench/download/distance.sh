#!/usr/bin/env bash
# Distance benchmark: downloads through the network-conditions proxy
# (tests/support/netproxy.py) in front of a local nginx, so every connection
# has a round trip and a rate of its own, as a distant, rationing service gives:
# - 256 MiB at 40 ms and at 150 ms round trip, 4 MB/s per connection:
#   `ombrel-dl -n 4` beside `aria2c -x4 -s4 -k1M` and `curl -o` (one connection);
# - 64 MiB at 150 ms, 4 MB/s per connection: `ombrel-dl -n 8` beside
#   `aria2c -x8 -s8 -k1M`.
# Median wall time of RUNS runs per tool (rotating order), SHA-256 checked;
# prints a Markdown table with the ratio to aria2c.
#
#   bash bench/download/distance.sh [-r RUNS] [-s SIZE_MIB] [-e EIGHT_MIB] [-c] [-w WORKDIR]
#
# Defaults: 3 runs, 256 MiB, 64 MiB, /tmp/ombrel-dl-distance; -c leaves curl
# out (at 4 MB/s it takes a minute per 256 MiB run); -s 0 leaves the four-
# connection rows out, -e 0 the eight-connection row.
# Needs nginx-light, aria2, curl, python3 (scripts/setup.sh installs them).
# Builds ombrel-dl in build-bench/ unless OMBREL_DL names a binary.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
top="$(cd "$here/../.." && pwd)"
proxy_script="$top/tests/support/netproxy.py"
export PATH="$PATH:/usr/sbin:/sbin"

runs=3 size_mib=256 eight_mib=64 with_curl=1 work="${TMPDIR:-/tmp}/ombrel-dl-distance"
while getopts "r:s:e:cw:" opt; do
  case "$opt" in
    r) runs="$OPTARG" ;; s) size_mib="$OPTARG" ;; e) eight_mib="$OPTARG" ;; c) with_curl=0 ;; w) work="$OPTARG" ;;
    *) sed -n '2,20p' "$0"; exit 2 ;;
  esac
done

for tool in nginx aria2c curl sha256sum awk /usr/bin/python3; do
  command -v "$tool" >/dev/null || { echo "distance.sh: $tool is missing" >&2; exit 2; }
done

# The ombrel-dl binary, make_file and start_nginx.
source "$here/nginx-common.sh"
[ "$size_mib" -gt 0 ] && make_file file.bin "$size_mib"
[ "$eight_mib" -gt 0 ] && make_file eight.bin "$eight_mib"

start_nginx distance.sh
proxy_pid=""
stop_proxy() {
  if [ -n "$proxy_pid" ]; then exec 4>&-; wait "$proxy_pid" 2>/dev/null || true; proxy_pid=""; fi
}
trap 'stop_proxy; kill $nginx_pid 2>/dev/null; wait $nginx_pid 2>/dev/null; rm -rf "$out" "$xdg"' EXIT

# One proxy per row; it ends when its standard input (fd 4 here) closes.
proxy_port=""
start_proxy() { # rtt_ms rate
  stop_proxy
  rm -f "$work/proxy.out"
  exec 4> >(/usr/bin/python3 "$proxy_script" --target "$port" --rate "$2" --delay-ms "$(awk -v r="$1" 'BEGIN { print r / 2 }')" \
              > "$work/proxy.out" 2>"$work/proxy.err")
  proxy_pid=$!
  for _ in $(seq 200); do grep -q LISTEN "$work/proxy.out" 2>/dev/null && break; sleep 0.05; done
  proxy_port=$(awk '/LISTEN/ { print $2 }' "$work/proxy.out")
  [ -n "$proxy_port" ] || { echo "distance.sh: the proxy did not start" >&2; cat "$work/proxy.err" >&2; exit 1; }
}

command_for() { # tool name
  local url="http://127.0.0.1:$proxy_port/$2"
  case "$1" in
    "ombrel-dl -n "*) echo "$OMBREL_DL $url $out $2 -n ${1##* } -q" ;;
    "aria2c -x4"*) echo "aria2c -q -x4 -s4 -k1M --allow-overwrite=true --auto-file-renaming=false -d $out -o $2 $url" ;;
    "aria2c -x8"*) echo "aria2c -q -x8 -s8 -k1M --allow-overwrite=true --auto-file-renaming=false -d $out -o $2 $url" ;;
    curl*) echo "curl -s -S -o $out/$2 $url" ;;
  esac
}

run_one() { # tool name -> "wall ok"
  rm -rf "$out" "$xdg"; mkdir -p "$out"
  local status=0 start end ok=no
  start=$(date +%s.%N)
  # shellcheck disable=SC2046
  XDG_DATA_HOME="$xdg" $(command_for "$1" "$2") >/dev/null 2>"$work/stderr.txt" || status=$?
  end=$(date +%s.%N)
  if [ $status -eq 0 ] && [ -f "$out/$2" ] && [ "$(sha256sum "$out/$2" | cut -d' ' -f1)" = "$(cat "$root/$2.sha256")" ]; then ok=yes; fi
  awk -v s="$start" -v e="$end" -v ok=$ok 'BEGIN { printf "%.2f %s\n", e - s, ok }'
}

: > "$results"
row() { # label rtt rate file tools...
  local label=$1 rtt=$2 rate=$3 file=$4; shift 4
  local tools=("$@") n=$#
  start_proxy "$rtt" "$rate"
  for r in $(seq "$runs"); do
    for i in $(seq 0 $(( n - 1 ))); do
      local tool="${tools[$(( (i + r) % n ))]}"
      local line
      line=$(run_one "$tool" "$file")
      echo "$label|$tool|$line" >> "$results"
      echo "run $r  $label  $tool  $line"
    done
  done
  stop_proxy
}

four=("ombrel-dl -n 4" "aria2c -x4 -s4 -k1M")
[ "$with_curl" -eq 1 ] && four+=("curl -o")
if [ "$size_mib" -gt 0 ]; then
  row "$size_mib MiB, 40 ms, 4 MB/s per connection" 40 4000000 file.bin "${four[@]}"
  row "$size_mib MiB, 150 ms, 4 MB/s per connection" 150 4000000 file.bin "${four[@]}"
fi
if [ "$eight_mib" -gt 0 ]; then
  row "$eight_mib MiB, 150 ms, 4 MB/s per connection, 8 connections" 150 4000000 eight.bin "ombrel-dl -n 8" "aria2c -x8 -s8 -k1M"
fi

echo
echo "Through tests/support/netproxy.py (round trip and rate per connection) to nginx on 127.0.0.1;"
echo "median wall time of $runs runs per tool, rotating order."
echo
awk -F'|' '
  function median(list, n,   i, j, t, a) {
    n = split(list, a, " ")
    for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (a[j] + 0 < a[i] + 0) { t = a[i]; a[i] = a[j]; a[j] = t }
    return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
  }
  {
    split($3, f, " ")
    key = $1 "|" $2
    if (!(key in wall)) { order[++n] = key }
    wall[key] = wall[key] " " f[1]
    if (f[2] != "yes") bad[key] = 1
    if ($2 ~ /^aria2c/) ref[$1] = key
  }
  END {
    print "| case | tool | wall s | × aria2c | SHA-256 |"
    print "|---|---|---:|---:|---|"
    for (i = 1; i <= n; i++) {
      split(order[i], k, "|")
      w = median(wall[order[i]]); a = median(wall[ref[k[1]]])
      printf "| %s | `%s` | %.2f | %.2f | %s |\n", k[1], k[2], w, w / a, (order[i] in bad ? "MISMATCH" : "all equal")
    }
  }' "$results"
status=0
grep -q "no$" "$results" && status=1
exit $status
