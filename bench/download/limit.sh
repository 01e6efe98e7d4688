#!/usr/bin/env bash
# Speed-limit benchmark: `ombrel-dl --limit RATE` against a local nginx
# (127.0.0.1, free port, its own configuration, no rate limit of its own),
# beside `aria2c --max-overall-download-limit=RATE` in the same run.
#
# For ombrel-dl it timestamps every PROGRESS line (one a second) and reports
# the rate over the whole run, the slowest and fastest 10-second stretch (in %
# of the limit) and the fastest single second (× the limit); for aria2c, which
# prints no per-second figures here, the rate over the run. Every output's
# SHA-256 is compared with the source.
#
#   bash bench/download/limit.sh [-w WORKDIR]
#
# Needs nginx-light, aria2 and python3. Builds ombrel-dl in build-bench/
# unless OMBREL_DL names a binary.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
top="$(cd "$here/../.." && pwd)"
export PATH="$PATH:/usr/sbin:/sbin"

work="${TMPDIR:-/tmp}/ombrel-limit-bench"
while getopts "w:" opt; do
  case "$opt" in
    w) work="$OPTARG" ;;
    *) sed -n '2,15p' "$0"; exit 2 ;;
  esac
done
for tool in nginx aria2c python3 sha256sum; do
  command -v "$tool" >/dev/null || { echo "limit.sh: $tool is missing" >&2; exit 2; }
done

# The ombrel-dl binary, make_file and start_nginx.
source "$here/nginx-common.sh"
make_file limit.bin 48
source_sha=$(cat "$root/limit.bin.sha256")

start_nginx limit.sh
trap 'kill $nginx_pid 2>/dev/null; wait $nginx_pid 2>/dev/null; rm -rf "$out" "$xdg"' EXIT
url="http://127.0.0.1:$port/limit.bin"

# connections, limit in KiB/s, MiB to fetch (12 s at the limit)
cases=("4 2048 24" "8 1024 12" "1 4096 48" "16 512 6")

echo "Random files from nginx on 127.0.0.1, sized for about 12 s at the limit."
echo
echo "| connections | limit | tool | rate over the run | slowest 10 s | fastest 10 s | fastest second | SHA-256 |"
echo "|---:|---:|---|---:|---:|---:|---:|---|"
for c in "${cases[@]}"; do
  read -r conns kib mib <<<"$c"
  rate=$(( kib * 1024 ))
  bytes=$(( mib * 1048576 ))
  # A file of exactly that size: a copy cut from the source.
  head -c "$bytes" "$root/limit.bin" > "$root/part-$mib.bin"
  part_sha=$(sha256sum "$root/part-$mib.bin" | cut -d' ' -f1)
  part_url="http://127.0.0.1:$port/part-$mib.bin"

  rm -rf "$out" "$xdg"; mkdir -p "$out"
  XDG_DATA_HOME="$xdg" python3 - "$OMBREL_DL" "$part_url" "$out" "$conns" "$rate" "$bytes" <<'PY' > "$work/ombrel.txt"
import subprocess, sys, time
dl, url, out, conns, rate, total = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4], int(sys.argv[5]), int(sys.argv[6])
start = time.monotonic()
p = subprocess.Popen([dl, url, out, "part.bin", "-n", conns, "--limit", str(rate)], stdout=subprocess.PIPE, text=True)
samples = [(0.0, 0)]
for line in p.stdout:
    if line.startswith("PROGRESS "):
        done = int(line.split()[1].split("/")[0])
        samples.append((time.monotonic() - start, done))
p.wait()
end = time.monotonic() - start
samples.append((end, total))
overall = total / end
def window(seconds):
    lo, hi = None, 0.0
    for i, (t0, b0) in enumerate(samples):
        for t1, b1 in samples[i + 1:]:
            if t1 - t0 >= seconds:
                r = (b1 - b0) / (t1 - t0)
                lo = r if lo is None else min(lo, r)
                hi = max(hi, r)
                break
    return lo or 0.0, hi
lo10, hi10 = window(10.0)
_, hi1 = window(0.9)
print(p.returncode, overall, lo10, hi10, hi1)
PY
  read -r code overall lo10 hi10 hi1 < "$work/ombrel.txt"
  sha=$(sha256sum "$out/part.bin" 2>/dev/null | cut -d' ' -f1 || true)
  ok=$([ "$code" = 0 ] && [ "$sha" = "$part_sha" ] && echo equal || echo "DIFFERENT (exit $code)")
  python3 -c "
r=$rate
print('| $conns | $kib KiB/s | ombrel-dl -n $conns --limit | %.0f KiB/s (%.1f %%) | %.1f %% | %.1f %% | %.2f × | $ok |' % ($overall/1024, 100*$overall/r, 100*$lo10/r, 100*$hi10/r, $hi1/r))"

  rm -rf "$out"; mkdir -p "$out"
  t0=$(date +%s.%N)
  aria2c -q -x"$conns" -s"$conns" -k1M --max-overall-download-limit="${kib}K" --allow-overwrite=true \
    --auto-file-renaming=false -d "$out" -o part.bin "$part_url" || true
  t1=$(date +%s.%N)
  sha=$(sha256sum "$out/part.bin" 2>/dev/null | cut -d' ' -f1 || true)
  ok=$([ "$sha" = "$part_sha" ] && echo equal || echo DIFFERENT)
  python3 -c "
r=$rate; o=$bytes/($t1-$t0)
print('| $conns | $kib KiB/s | aria2c -x$conns --max-overall-download-limit | %.0f KiB/s (%.1f %%) | | | | $ok |' % (o/1024, 100*o/r))"
  rm -f "$root/part-$mib.bin"
done
