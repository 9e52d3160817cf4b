#!/usr/bin/env bash
# Measures one tree with our measurer (build/bin/measure, with a ledger, its tree walked by a pool of one
# walker per core and by one thread alone) side by side with `gdu -nps` (all cores), `gdu -nps -m 3` and
# `du -s -B1`, and prints the median wall times, their ratios and the peak memory of each.
#
#   bench/run-measure.sh [--cold] TREE [RUNS]
#
# TREE is any folder; bench/make-tree makes a synthetic one. RUNS (default 5) timed runs of the programs
# alternate run by run. Warm (the default): one untimed run of each first fills the page cache. --cold:
# the page cache is dropped before every run (as root, through /proc/sys/vm/drop_caches); where the machine
# does not allow that, the script says so and the runs are warm. The times compared are the medians.
# Correctness gate: our allocated bytes, on a pool and alone, must equal du's figure exactly (both count a
# hard-linked file once); the script fails when they differ. du reads across mount points and we do not,
# so use a tree without mounts below it. Run as root, du and we both read the tree's locked folder;
# otherwise both count only its own blocks.
# Targets: at most 0.8 x gdu -nps's median wall time warm and 1.0 x cold, peak memory under 64 MiB.
set -euo pipefail
cd "$(dirname "$0")/.."

cold=false
if [ "${1:-}" = --cold ]; then
  cold=true
  shift
fi
tree=${1:?usage: bench/run-measure.sh [--cold] TREE [RUNS]}
runs=${2:-5}
measure=${MEASURE:-build/bin/measure}

source bench/timing.sh
install_missing
if [ ! -x "$measure" ]; then
  make build JOBS=4 >/dev/null
fi

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

check_cold

kinds=(ours ours-1 du gdu-3 gdu)

# Runs one program; prints "<wall ms> <peak KB> <allocated bytes or ->".
run() {
  local kind=$1 start end bytes=-
  start=$(date +%s%N)
  case $kind in
    # du reports unreadable folders on stderr and exits 1; its total still counts what it saw.
    du)     /usr/bin/time -f %M -o "$scratch/rss" du -s -B1 "$tree" >"$scratch/out" 2>/dev/null || true ;;
    gdu-3)  /usr/bin/time -f %M -o "$scratch/rss" gdu -nps -m 3 "$tree" >/dev/null 2>&1 || true ;;
    gdu)    /usr/bin/time -f %M -o "$scratch/rss" gdu -nps "$tree" >/dev/null 2>&1 || true ;;
    ours)   /usr/bin/time -f %M -o "$scratch/rss" "$measure" "$tree" >"$scratch/out" ;;
    ours-1) /usr/bin/time -f %M -o "$scratch/rss" "$measure" --pool-size 0 "$tree" >"$scratch/out" ;;
  esac
  end=$(date +%s%N)
  case $kind in
    du) bytes=$(cut -f1 "$scratch/out") ;;
    ours | ours-1) bytes=$(sed -n 's/^allocatedBytes: //p' "$scratch/out") ;;
  esac
  echo "$(( (end - start) / 1000000 )) $(tail -n1 "$scratch/rss") $bytes"
}

time_rounds
echo
echo "entries:          $(find "$tree" 2>/dev/null | wc -l)"
print_figures
target=$($cold && echo 1.00 || echo 0.80)
echo "ratios:           ours/gdu $(ratio "$(median_ms ours)" "$(median_ms gdu)") (target <= $target)," \
     "ours/gdu-3 $(ratio "$(median_ms ours)" "$(median_ms gdu-3)"), ours/du $(ratio "$(median_ms ours)" "$(median_ms du)")," \
     "ours-1/du $(ratio "$(median_ms ours-1)" "$(median_ms du)")"
echo "                  (target for our peak memory < 65536 KB)"

du_bytes=$(cut -d' ' -f3 "$scratch/du" | sort -u)
status=0
for kind in ours ours-1; do
  our_bytes=$(cut -d' ' -f3 "$scratch/$kind" | sort -u)
  echo "allocated bytes:  du ${du_bytes}, $kind ${our_bytes}"
  if [ "$du_bytes" != "$our_bytes" ]; then
    echo "FAIL: the allocated bytes of $kind differ from du -s -B1" >&2
    status=1
  fi
done
[ $status -eq 0 ] && echo "PASS: the allocated bytes equal du -s -B1, on a pool and alone"
exit $status
