#!/usr/bin/env bash
# Download benchmark: `ombrel-dl -n 4` against `aria2c -x4 -s4 -k1M` and
# `curl -o`, all fetching the same random file from a local nginx (127.0.0.1,
# free port, its own configuration), in rotating order; plus ombrel-dl with the
# C allocator's default settings (--default-allocator) to show what the
# program's allocator tuning buys. For every run it
# records wall time, CPU time (user + system) and peak RSS of the downloading
# process (GNU time) and checks the SHA-256 of what was written; it prints a
# Markdown table of medians with ratios to aria2c, then the peak RSS of
# ombrel-dl for a second, larger file (flat memory check).
#
# Then three cases of real networks, ombrel-dl -n 4 beside aria2c -x4 -k1M:
# - straggler: files of 16, 48, 64 and 256 MiB where a request from byte 0
#   gets 8 or 20 times less than any other (1 MB/s or 400 KB/s against 8 MB/s;
#   nginx limit_rate chosen by the Range header), so one static quarter is
#   slow; median wall time of RUNS runs each, one row per size and slowness;
# - silence: a 64 MiB file from silent_server.py (every connection paced at
#   8 MB/s, the one from byte 0 silent after 8 MiB); median wall time;
# - kill/resume: a 256 MiB file at 8 MB/s per connection (32 MB/s for four),
#   the download killed with SIGKILL at a random moment and then resumed
#   (ombrel-dl --resume, aria2c run again as it is), KILLS times; what nginx
#   sent beyond the file's size, in % of it, is what was fetched again.
#
#   bash bench/download/run.sh [-r RUNS] [-s SIZE_MIB] [-b BIG_SIZE_MIB] [-k KILLS] [-w WORKDIR] [-t]
#
# Defaults: 5 runs, 1024 MiB, 4096 MiB (0 skips), 20 kills (0 skips the three
# cases), /tmp/ombrel-dl-bench. -t runs the straggler table alone.
# Needs nginx-light, aria2, curl and time (scripts/setup.sh installs them).
# Builds ombrel-dl in build-bench/ unless OMBREL_DL names a binary.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
top="$(cd "$here/../.." && pwd)"
export PATH="$PATH:/usr/sbin:/sbin"

runs=5 size_mib=1024 big_mib=4096 kills=20 work="${TMPDIR:-/tmp}/ombrel-dl-bench" straggle_only=0
while getopts "r:s:b:k:w:t" opt; do
  case "$opt" in
    r) runs="$OPTARG" ;; s) size_mib="$OPTARG" ;; b) big_mib="$OPTARG" ;; k) kills="$OPTARG" ;; w) work="$OPTARG" ;;
    t) straggle_only=1 ;;
    *) sed -n '2,26p' "$0"; exit 2 ;;
  esac
done

for tool in nginx aria2c curl sha256sum awk; do
  command -v "$tool" >/dev/null || { echo "run.sh: $tool is missing" >&2; exit 2; }
done
[ -x /usr/bin/time ] || { echo "run.sh: GNU time (/usr/bin/time, package 'time') is missing" >&2; exit 2; }

# The ombrel-dl binary, make_file and start_nginx.
source "$here/nginx-common.sh"
straggle_sizes="${STRAGGLE_SIZES:-16 48 64 256}"
if [ $straggle_only = 1 ]; then
  for m in $straggle_sizes; do make_file "straggle$m.bin" "$m"; done
else
  make_file file.bin "$size_mib"
  [ "$big_mib" -gt 0 ] && make_file big.bin "$big_mib"
  if [ "$kills" -gt 0 ]; then
    for m in $straggle_sizes; do make_file "straggle$m.bin" "$m"; done
    make_file silent.bin 64; make_file kill.bin 256
  fi
fi

start_nginx run.sh "\
  log_format sent '\$body_bytes_sent';
  # A request from the first byte is slow, any other fast: one static quarter
  # straggles, 8 or 20 times slower than the others.
  map \$http_range \$straggle_rate { \"~^bytes=0-\" 1m; default 8m; }
  map \$http_range \$straggle20_rate { \"~^bytes=0-\" 400k; default 8m; }" "\
    location /straggle/ { alias $root/; limit_rate \$straggle_rate; }
    location /straggle20/ { alias $root/; limit_rate \$straggle20_rate; }
    # Small sendfile chunks: what nginx counts as sent is then what left it,
    # not up to 2 MiB per connection still queued in the socket at the kill.
    location /kill/ { alias $root/; limit_rate 8m; sendfile_max_chunk 256k; access_log $prefix/logs/kill.log sent; }"
trap 'kill $nginx_pid 2>/dev/null; wait $nginx_pid 2>/dev/null; rm -rf "$out" "$xdg"' EXIT

tools=("ombrel-dl -n 4" "aria2c -x4 -s4 -k1M" "curl -o" "ombrel-dl -n 4 --default-allocator")
command_for() { # tool name
  local url="http://127.0.0.1:$port/$2"
  case "$1" in
    *--default-allocator) echo "$OMBREL_DL $url $out $2 -n 4 -q --default-allocator" ;;
    ombrel*) echo "$OMBREL_DL $url $out $2 -n 4 -q" ;;
    aria2c*) echo "aria2c -q -x4 -s4 -k1M --allow-overwrite=true --auto-file-renaming=false -d $out -o $2 $url" ;;
    curl*)   echo "curl -s -S -o $out/$2 $url" ;;
  esac
}

run_one() { # tool name -> "wall cpu rss_kib ok"
  rm -rf "$out" "$xdg"; mkdir -p "$out"
  local stats status=0
  # shellcheck disable=SC2046
  XDG_DATA_HOME="$xdg" /usr/bin/time -o "$work/time.txt" -f "%e %U %S %M" $(command_for "$1" "$2") \
    >/dev/null 2>"$work/stderr.txt" || status=$?
  stats=$(tail -1 "$work/time.txt")
  local ok=no
  if [ $status -eq 0 ] && [ -f "$out/$2" ] && [ "$(sha256sum "$out/$2" | cut -d' ' -f1)" = "$(cat "$root/$2.sha256")" ]; then ok=yes; fi
  echo "$stats" | awk -v ok=$ok '{ printf "%.3f %.3f %d %s\n", $1, $2 + $3, $4, ok }'
}

median() { sort -n | awk '{ a[NR] = $1 } END { print (NR % 2 ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2) }'; }

# ---- straggler --------------------------------------------------------------
# One row per size and slowness: the slowest connection must not decide the end.
straggle_table() {
  : > "$work/straggle.txt"
  local m slow r tool url start wall ok
  for m in $straggle_sizes; do
    for slow in 8 20; do
      for r in $(seq "$runs"); do
        for tool in "ombrel-dl -n 4" "aria2c -x4 -s4 -k1M"; do
          rm -rf "$out" "$xdg"; mkdir -p "$out"
          url="http://127.0.0.1:$port/$([ $slow = 8 ] && echo straggle || echo straggle20)/straggle$m.bin"
          start=$(date +%s.%N)
          case "$tool" in
            ombrel*) XDG_DATA_HOME="$xdg" "$OMBREL_DL" "$url" "$out" straggle.bin -n 4 -q >/dev/null 2>&1 || true ;;
            aria2c*) aria2c -q -x4 -s4 -k1M --allow-overwrite=true --auto-file-renaming=false -d "$out" -o straggle.bin "$url" >/dev/null 2>&1 || true ;;
          esac
          wall=$(awk -v s="$start" -v e="$(date +%s.%N)" 'BEGIN { printf "%.2f", e - s }')
          ok=no
          [ -f "$out/straggle.bin" ] && [ "$(sha256sum "$out/straggle.bin" | cut -d' ' -f1)" = "$(cat "$root/straggle$m.bin.sha256")" ] && ok=yes
          echo "$m|$slow|$tool|$wall|$ok" >> "$work/straggle.txt"
          echo "straggler $m MiB, ${slow}x slower, run $r  $tool  $wall s  sha256 $([ $ok = yes ] && echo ok || echo MISMATCH)"
          [ $ok = yes ] || status=1
        done
      done
    done
  done
}
straggle_rows() {
  local m slow o a
  for m in $straggle_sizes; do
    for slow in 8 20; do
      o=$(grep "^$m|$slow|ombrel" "$work/straggle.txt" | cut -d'|' -f4 | median)
      a=$(grep "^$m|$slow|aria2c" "$work/straggle.txt" | cut -d'|' -f4 | median)
      awk -v m="$m" -v s="$slow" -v o="$o" -v a="$a" -v r="$runs" \
        'BEGIN { printf "| straggler, %d MiB, one quarter %dx slower, wall time (median of %d) | %.2f s | %.2f s | %.2f |\n", m, s, r, o, a, o / a }'
    done
  done
}

status=0
if [ $straggle_only = 1 ]; then
  straggle_table
  echo
  echo "| case | ombrel-dl -n 4 | aria2c -x4 -s4 -k1M | ombrel-dl ÷ aria2c |"
  echo "|---|---:|---:|---:|"
  straggle_rows
  exit $status
fi

: > "$results"
size_bytes=$(( size_mib * 1048576 ))
for r in $(seq "$runs"); do
  for i in 0 1 2 3; do
    tool="${tools[$(( (i + r) % 4 ))]}"
    line=$(run_one "$tool" file.bin)
    echo "$tool|$line" >> "$results"
    echo "$line" | awk -v t="$tool" -v r="$r" -v s="$size_bytes" \
      '{ printf "run %d  %-36s %7.2f s %8.1f MiB/s  cpu %6.2f s  rss %7.1f MiB  sha256 %s\n", r, t, $1, s / $1 / 1048576, $2, $3 / 1024, ($4 == "yes" ? "ok" : "MISMATCH") }'
  done
done
if [ "$big_mib" -gt 0 ]; then
  for r in 1 2; do
    line=$(run_one "ombrel-dl -n 4" big.bin)
    echo "big|$line" >> "$results"
    echo "$line" | awk -v r="$r" -v m="$big_mib" \
      '{ printf "big %d  ombrel-dl -n 4 (%d MiB) %7.2f s  cpu %6.2f s  rss %7.1f MiB  sha256 %s\n", r, m, $1, $2, $3 / 1024, ($4 == "yes" ? "ok" : "MISMATCH") }'
  done
fi

echo
echo "$size_mib MiB random file from nginx on 127.0.0.1; median of $runs runs per tool, rotating order."
echo
awk -F'|' -v gib="$(awk -v m="$size_mib" 'BEGIN { print m / 1024 }')" -v mib="$size_mib" -v big="$big_mib" '
  function median(list, n,   i, j, t, a) {
    n = split(list, a, " ")
    for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (a[j] < a[i]) { t = a[i]; a[i] = a[j]; a[j] = t }
    return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
  }
  {
    split($2, f, " ")
    wall[$1] = wall[$1] " " f[1]; cpu[$1] = cpu[$1] " " f[2]; rss[$1] = rss[$1] " " f[3]
    if (f[4] != "yes") bad[$1] = 1
    seen[$1] = 1
  }
  END {
    ref = "aria2c -x4 -s4 -k1M"
    rtp = mib / median(wall[ref]); rcpu = median(cpu[ref]) / gib; rrss = median(rss[ref]) / 1024
    print "| tool | throughput MiB/s | × aria2c | CPU s/GiB | × aria2c | peak RSS MiB | × aria2c | SHA-256 |"
    print "|---|---:|---:|---:|---:|---:|---:|---|"
    n = split("ombrel-dl -n 4|aria2c -x4 -s4 -k1M|curl -o|ombrel-dl -n 4 --default-allocator", order, "|")
    for (i = 1; i <= n; i++) {
      t = order[i]
      tp = mib / median(wall[t]); c = median(cpu[t]) / gib; m = median(rss[t]) / 1024
      printf "| `%s` | %.0f | %.2f | %.2f | %.2f | %.1f | %.2f | %s |\n", t, tp, tp / rtp, c, c / rcpu, m, m / rrss, (t in bad ? "MISMATCH" : "all equal")
    }
    if ("big" in seen)
      printf "\nPeak RSS of `ombrel-dl -n 4`: %.1f MiB for %d MiB, %.1f MiB for %d MiB (median of 2); SHA-256 %s.\n",
        median(rss["ombrel-dl -n 4"]) / 1024, mib, median(rss["big"]) / 1024, big, ("big" in bad ? "MISMATCH" : "all equal")
  }' "$results"
grep -q "no$" "$results" && status=1

[ "$kills" -gt 0 ] || exit $status

straggle_table

# ---- silence -----------------------------------------------------------------
# The connection that starts at byte 0 goes silent after 8 MiB (socket open,
# nothing sent for 120 s); every connection is paced at 8 MB/s.
: > "$work/silent.txt"
for r in $(seq "$runs"); do
  for tool in "ombrel-dl -n 4" "aria2c -x4 -s4 -k1M"; do
    rm -rf "$out" "$xdg"; mkdir -p "$out"
    sport=$(( port + 1 ))
    python3 "$here/silent_server.py" "$sport" "$root/silent.bin" > "$work/silent-server.txt" 2>&1 &
    spid=$!
    for _ in $(seq 100); do grep -q ready "$work/silent-server.txt" 2>/dev/null && break; sleep 0.05; done
    url="http://127.0.0.1:$sport/silent.bin"
    start=$(date +%s.%N)
    case "$tool" in
      ombrel*) XDG_DATA_HOME="$xdg" "$OMBREL_DL" "$url" "$out" silent.bin -n 4 -q >/dev/null 2>&1 || true ;;
      aria2c*) aria2c -q -x4 -s4 -k1M --allow-overwrite=true --auto-file-renaming=false -d "$out" -o silent.bin "$url" >/dev/null 2>&1 || true ;;
    esac
    wall=$(awk -v s="$start" -v e="$(date +%s.%N)" 'BEGIN { printf "%.2f", e - s }')
    kill "$spid" 2>/dev/null; wait "$spid" 2>/dev/null || true
    ok=no
    [ -f "$out/silent.bin" ] && [ "$(sha256sum "$out/silent.bin" | cut -d' ' -f1)" = "$(cat "$root/silent.bin.sha256")" ] && ok=yes
    echo "$tool|$wall|$ok" >> "$work/silent.txt"
    echo "silence run $r  $tool  $wall s  sha256 $([ $ok = yes ] && echo ok || echo MISMATCH)"
    [ $ok = yes ] || status=1
  done
done
os_wall=$(grep '^ombrel' "$work/silent.txt" | cut -d'|' -f2 | median)
as_wall=$(grep '^aria2c' "$work/silent.txt" | cut -d'|' -f2 | median)

# ---- kill and resume --------------------------------------------------------
kill_bytes=$(( 256 * 1048576 ))
: > "$work/kill.txt"
for k in $(seq "$kills"); do
  for tool in "ombrel-dl -n 4" "aria2c -x4 -s4 -k1M"; do
    rm -rf "$out" "$xdg"; mkdir -p "$out"
    url="http://127.0.0.1:$port/kill/kill.bin"
    : > "$prefix/logs/kill.log"
    # A moment between 0.5 s and 7.5 s into the 8.4 s transfer.
    delay=$(awk -v seed="$RANDOM" 'BEGIN { srand(seed); printf "%.2f", 0.5 + 7 * rand() }')
    case "$tool" in
      ombrel*)
        XDG_DATA_HOME="$xdg" "$OMBREL_DL" "$url" "$out" kill.bin -n 4 -q > "$work/first.txt" 2>/dev/null &
        pid=$! ;;
      aria2c*)
        aria2c -q -x4 -s4 -k1M --allow-overwrite=true --auto-file-renaming=false -d "$out" -o kill.bin "$url" >/dev/null 2>&1 &
        pid=$! ;;
    esac
    sleep "$delay"
    killed=0
    if kill -0 "$pid" 2>/dev/null; then kill -9 "$pid" 2>/dev/null && killed=1; fi
    wait "$pid" 2>/dev/null || true
    sleep 0.3
    if [ $killed = 1 ]; then
      case "$tool" in
        ombrel*)
          id=$(awk '/^IDENTIFIER/ { print $2 }' "$work/first.txt")
          XDG_DATA_HOME="$xdg" "$OMBREL_DL" --resume "$id" -q >/dev/null 2>&1 || true ;;
        aria2c*)
          aria2c -q -x4 -s4 -k1M --allow-overwrite=true --auto-file-renaming=false -d "$out" -o kill.bin "$url" >/dev/null 2>&1 || true ;;
      esac
    fi
    sleep 0.3
    sent=$(awk '{ s += $1 } END { printf "%d", s }' "$prefix/logs/kill.log")
    again=$(awk -v s="$sent" -v n="$kill_bytes" 'BEGIN { printf "%.2f", (s - n) * 100 / n }')
    ok=no
    [ -f "$out/kill.bin" ] && [ "$(sha256sum "$out/kill.bin" | cut -d' ' -f1)" = "$(cat "$root/kill.bin.sha256")" ] && ok=yes
    echo "$tool|$again|$ok" >> "$work/kill.txt"
    echo "kill $k  $tool  killed after $delay s, fetched again $again %  sha256 $([ $ok = yes ] && echo ok || echo MISMATCH)"
    [ $ok = yes ] || status=1
  done
done
o_med=$(grep '^ombrel' "$work/kill.txt" | cut -d'|' -f2 | median)
a_med=$(grep '^aria2c' "$work/kill.txt" | cut -d'|' -f2 | median)
o_max=$(grep '^ombrel' "$work/kill.txt" | cut -d'|' -f2 | sort -n | tail -1)
a_max=$(grep '^aria2c' "$work/kill.txt" | cut -d'|' -f2 | sort -n | tail -1)
o_ok=$(grep -c '^ombrel.*|yes$' "$work/kill.txt" || true)
a_ok=$(grep -c '^aria2c.*|yes$' "$work/kill.txt" || true)

echo
echo "| case | ombrel-dl -n 4 | aria2c -x4 -s4 -k1M | ombrel-dl ÷ aria2c |"
echo "|---|---:|---:|---:|"
straggle_rows
awk -v o="$os_wall" -v a="$as_wall" -v r="$runs" 'BEGIN { printf "| silence, 64 MiB, one connection silent after 8 MiB, wall time (median of %d) | %.2f s | %.2f s | %.2f |\n", r, o, a, o / a }'
echo "| kill/resume, 256 MiB at 32 MB/s: fetched again, median of $kills | $o_med % | $a_med % | |"
echo "| kill/resume: fetched again, max | $o_max % | $a_max % | |"
echo "| kill/resume: byte-identical results | $o_ok/$kills | $a_ok/$kills | |"
exit $status
