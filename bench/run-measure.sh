#!/usr/bin/env bash
# Measures one tree with our measurer (build/bin/measure, with a ledger) and with `du -s -B1`, side by
# side on a warm cache, and prints both wall times, their ratio and the peak memory of each.
#
#   bench/run-measure.sh TREE [RUNS]
#
# TREE is any folder; bench/make-tree makes a synthetic one. RUNS (default 5) timed runs of each program
# alternate, after one untimed run of each that warms the cache. The times compared are the medians.
# Correctness gate: our allocated bytes must equal du's figure exactly (both count a hard-linked file
# once); the script fails when they differ. du reads across mount points and we do not, so use a tree
# without mounts below it. Run as root, du and we both read the tree's locked folder; otherwise both count
# only its own blocks.
set -euo pipefail
cd "$(dirname "$0")/.."

tree=${1:?usage: bench/run-measure.sh TREE [RUNS]}
runs=${2:-5}
measure=${MEASURE:-build/bin/measure}

if [ ! -x /usr/bin/time ]; then
  sudo_cmd=()
  [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends time >/dev/null
fi
if [ ! -x "$measure" ]; then
  make build JOBS=4 >/dev/null
fi

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# Runs one program; prints "<wall seconds> <peak KB> <allocated bytes>".
run() {
  local kind=$1 start end
  start=$(date +%s%N)
  if [ "$kind" = du ]; then
    # du reports unreadable folders on stderr and exits 1; its total still counts what it saw.
    /usr/bin/time -f %M -o "$scratch/rss" du -s -B1 "$tree" >"$scratch/out" 2>/dev/null || true
    end=$(date +%s%N)
    bytes=$(cut -f1 "$scratch/out")
  else
    /usr/bin/time -f %M -o "$scratch/rss" "$measure" "$tree" >"$scratch/out"
    end=$(date +%s%N)
    bytes=$(sed -n 's/^allocatedBytes: //p' "$scratch/out")
  fi
  echo "$(( (end - start) / 1000000 )) $(tail -n1 "$scratch/rss") $bytes"
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

run du >/dev/null
run ours >/dev/null

printf '%-4s %12s %12s %12s %12s\n' run 'du ms' 'du KB' 'ours ms' 'ours KB'
: >"$scratch/du" ; : >"$scratch/ours"
du_bytes='' ; our_bytes=''
for i in $(seq 1 "$runs"); do
  read -r du_ms du_kb du_bytes < <(run du)
  read -r our_ms our_kb our_bytes < <(run ours)
  echo "$du_ms $du_kb" >>"$scratch/du"
  echo "$our_ms $our_kb" >>"$scratch/ours"
  printf '%-4s %12s %12s %12s %12s\n' "$i" "$du_ms" "$du_kb" "$our_ms" "$our_kb"
done

du_median=$(cut -d' ' -f1 "$scratch/du" | median)
our_median=$(cut -d' ' -f1 "$scratch/ours" | median)
du_peak=$(cut -d' ' -f2 "$scratch/du" | sort -n | tail -n1)
our_peak=$(cut -d' ' -f2 "$scratch/ours" | sort -n | tail -n1)
echo
echo "entries:          $(find "$tree" 2>/dev/null | wc -l)"
echo "median wall time: du ${du_median} ms, ours ${our_median} ms, ratio $(awk -v a="$our_median" -v b="$du_median" 'BEGIN { printf "%.2f", a / b }')"
echo "peak memory:      du ${du_peak} KB, ours ${our_peak} KB, ratio $(awk -v a="$our_peak" -v b="$du_peak" 'BEGIN { printf "%.2f", a / b }')"
echo "allocated bytes:  du ${du_bytes}, ours ${our_bytes}"
if [ "$du_bytes" != "$our_bytes" ]; then
  echo "FAIL: the allocated bytes differ from du -s -B1" >&2
  exit 1
fi
echo "PASS: the allocated bytes equal du -s -B1"
