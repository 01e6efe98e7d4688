#!/usr/bin/env bash
# Durability benchmark, two parts.
# - Cost: `ombrel-dl -n 4` from a local nginx (127.0.0.1, no limit) as it is,
#   which syncs each partial file before its counts are stored, beside the same
#   under eatmydata (every sync a no-op, so nothing waits for the disk) and
#   aria2c -x4 -s4 -k1M; median throughput of RUNS runs each, rotating order,
#   SHA-256 checked.
# - Power cut: ombrel-dl -n 4 and aria2c -x4 -s4 -k1M on the power-cut
#   filesystem (tests/support/powercutfs.py: written data stays in memory until
#   synced, a random half of the dirty pages reaches the "disk" every 50 ms, a
#   rename over a file first makes it durable, the rest is lost at the cut),
#   fetching SIZE MiB at 4 MB/s per connection, cut at 20 points and continued
#   after each (tests/support/powercut_run.py), once per seed. Counted per
#   client: cuts that left a wrong file under the final name, cuts after which
#   the stored counts claimed bytes the partial file did not hold, cuts that
#   lost the stored task, cuts after which a file reported complete was not
#   there whole, and at the end the file, the files left beside it and the
#   file after one more cut once the program had ended.
#
#   bash bench/download/durability.sh [-r RUNS] [-s COST_MIB] [-p CUT_MIB] [-n SEEDS] [-w WORKDIR]
#
# OMBREL_DL_COMPARE may name a second ombrel-dl (another build, say the engine
# before a change) to put through the same power cuts.
# Defaults: 5 runs, 1024 MiB, 32 MiB, 3 seeds, /tmp/ombrel-dl-durability.
# Needs nginx-light, aria2, eatmydata, fuse3 and python3-fusepy (scripts/setup.sh
# installs them); the power-cut part is left out, saying so, where FUSE cannot
# be mounted. Builds ombrel-dl in build-bench/ unless OMBREL_DL names a binary.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
top="$(cd "$here/../.." && pwd)"
runner="$top/tests/support/powercut_run.py"
export PATH="$PATH:/usr/sbin:/sbin"

runs=5 cost_mib=1024 cut_mib=32 seeds=3 work="${TMPDIR:-/tmp}/ombrel-dl-durability"
while getopts "r:s:p:n:w:" opt; do
  case "$opt" in
    r) runs="$OPTARG" ;; s) cost_mib="$OPTARG" ;; p) cut_mib="$OPTARG" ;; n) seeds="$OPTARG" ;; w) work="$OPTARG" ;;
    *) sed -n '2,28p' "$0"; exit 2 ;;
  esac
done

for tool in nginx aria2c eatmydata sha256sum awk /usr/bin/python3; do
  command -v "$tool" >/dev/null || { echo "durability.sh: $tool is missing" >&2; exit 2; }
done

# The ombrel-dl binary, make_file and start_nginx.
source "$here/nginx-common.sh"
make_file file.bin "$cost_mib"
make_file cut.bin "$cut_mib"

start_nginx durability.sh "" "    location /slow/ { alias $root/; limit_rate 4m; }"
trap 'kill $nginx_pid 2>/dev/null; wait $nginx_pid 2>/dev/null; rm -rf "$out" "$xdg"' EXIT

# ---- cost ----------------------------------------------------------------------
tools=("ombrel-dl -n 4" "eatmydata ombrel-dl -n 4" "aria2c -x4 -s4 -k1M")
command_for() { # tool
  local url="http://127.0.0.1:$port/file.bin"
  case "$1" in
    ombrel*) echo "$OMBREL_DL $url $out file.bin -n 4 -q" ;;
    eatmydata*) echo "eatmydata $OMBREL_DL $url $out file.bin -n 4 -q" ;;
    aria2c*) echo "aria2c -q -x4 -s4 -k1M --allow-overwrite=true --auto-file-renaming=false -d $out -o file.bin $url" ;;
  esac
}
run_one() { # tool -> "wall ok"
  rm -rf "$out" "$xdg"; mkdir -p "$out"
  sync
  local status=0 start end ok=no
  start=$(date +%s.%N)
  # shellcheck disable=SC2046
  XDG_DATA_HOME="$xdg" $(command_for "$1") >/dev/null 2>"$work/stderr.txt" || status=$?
  end=$(date +%s.%N)
  if [ $status -eq 0 ] && [ "$(sha256sum "$out/file.bin" | cut -d' ' -f1)" = "$(cat "$root/file.bin.sha256")" ]; then ok=yes; fi
  awk -v s="$start" -v e="$end" -v ok=$ok 'BEGIN { printf "%.3f %s\n", e - s, ok }'
}
: > "$results"
for r in $(seq "$runs"); do
  for i in 0 1 2; do
    tool="${tools[$(( (i + r) % 3 ))]}"
    line=$(run_one "$tool")
    echo "$tool|$line" >> "$results"
    echo "run $r  $tool  $line"
  done
done
echo
echo "$cost_mib MiB from nginx on 127.0.0.1 into $out's file system; median of $runs runs, rotating order."
echo
awk -F'|' -v mib="$cost_mib" '
  function median(list, n,   i, j, t, a) {
    n = split(list, a, " ")
    for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (a[j] + 0 < a[i] + 0) { t = a[i]; a[i] = a[j]; a[j] = t }
    return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
  }
  { split($2, f, " "); wall[$1] = wall[$1] " " f[1]; if (f[2] != "yes") bad[$1] = 1 }
  END {
    ref = mib / median(wall["eatmydata ombrel-dl -n 4"])
    print "| tool | throughput MiB/s | × without syncs | SHA-256 |"
    print "|---|---:|---:|---|"
    n = split("ombrel-dl -n 4|eatmydata ombrel-dl -n 4|aria2c -x4 -s4 -k1M", order, "|")
    for (i = 1; i <= n; i++) {
      tp = mib / median(wall[order[i]])
      printf "| `%s` | %.0f | %.2f | %s |\n", order[i], tp, tp / ref, (order[i] in bad ? "MISMATCH" : "all equal")
    }
  }' "$results"
status=0
grep -q "no$" "$results" && status=1

# ---- power cut -------------------------------------------------------------------
echo
if ! /usr/bin/python3 "$runner" --work "$work/probe" --probe 2>"$work/probe.txt"; then
  echo "Power cut left out: $(cat "$work/probe.txt")"
  exit $status
fi
: > "$work/cuts.jsonl"
clients=(ombrel-dl aria2c)
[ -n "${OMBREL_DL_COMPARE:-}" ] && clients+=(compare)
for seed in $(seq "$seeds"); do
  for client in "${clients[@]}"; do
    case "$client" in
      ombrel-dl) kind=ombrel-dl path="$OMBREL_DL" ;;
      compare) kind=ombrel-dl path="$OMBREL_DL_COMPARE" ;;
      *) kind=aria2c path=aria2c ;;
    esac
    /usr/bin/python3 "$runner" --work "$work/cut" --url "http://127.0.0.1:$port/slow/cut.bin" --source "$root/cut.bin" \
      --client "$kind" --client-path "$path" --cuts 20 --seed "$seed" \
      | /usr/bin/python3 -c 'import json, sys; r = json.load(sys.stdin); r["label"] = sys.argv[1]; print(json.dumps(r))' "$client" \
      >> "$work/cuts.jsonl"
    echo "power cut: seed $seed $client done"
  done
done
echo
echo "$cut_mib MiB at 4 MB/s per connection on the power-cut filesystem, 20 cuts per run, $seeds runs per client."
echo
/usr/bin/python3 - "$work/cuts.jsonl" <<'PY'
import json, sys
rows = {}
for line in open(sys.argv[1]):
    if not line.strip():
        continue
    r = json.loads(line)
    s = rows.setdefault(r['label'], {'runs': 0, 'cuts': 0, 'wrong': 0, 'claims': 0, 'lost': 0,
                                      'final_ok': 0, 'strays': 0, 'after_cut_ok': 0, 'gone': 0})
    s['runs'] += 1
    s['cuts'] += len(r['rounds'])
    s['wrong'] += sum(1 for x in r['rounds'] if x['final'] == 'wrong')
    s['claims'] += sum(1 for x in r['rounds'] if x['claims'] == 'wrong') + (r['claims_after_last_cut'] == 'wrong')
    s['lost'] += sum(1 for x in r['rounds'] if x['lost'])
    s['final_ok'] += r['final'] == 'identical'
    s['strays'] += bool(r['strays'])
    s['after_cut_ok'] += r['final_after_cut'] == 'identical'
    s['gone'] += sum(1 for x in r['rounds'] if x['reported_finished'] and x['final'] != 'identical')
print('| tool | cuts | wrong file under the final name | reported complete, then not intact after a cut | counts claiming lost bytes | task lost | finished identical | files left over | identical after a cut once ended |')
print('|---|---:|---:|---:|---:|---:|---:|---:|---:|')
names = {'ombrel-dl': '`ombrel-dl -n 4`', 'aria2c': '`aria2c -x4 -s4 -k1M`',
         'compare': '`ombrel-dl -n 4` (OMBREL_DL_COMPARE)'}
for client in ('ombrel-dl', 'compare', 'aria2c'):
    if client in rows:
        s = rows[client]
        ours = client != 'aria2c'
        print('| %s | %d | %d | %d | %s | %s | %d of %d | %d of %d | %d of %d |' % (
            names[client], s['cuts'], s['wrong'], s['gone'], s['claims'] if ours else 'n/a',
            s['lost'] if ours else 'n/a', s['final_ok'], s['runs'], s['strays'], s['runs'],
            s['after_cut_ok'], s['runs']))
PY
exit $status
