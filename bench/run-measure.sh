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

missing=()
[ -x /usr/bin/time ] || missing+=(time)
command -v gdu >/dev/null || missing+=(gdu)
if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=()
  [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
if [ ! -x "$measure" ]; then
  make build JOBS=4 >/dev/null
fi

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

drop_cache() { sync && echo 3 >/proc/sys/vm/drop_caches 2>/dev/null; }
if $cold && ! drop_cache; then
  echo "cold: this machine does not let the page cache be dropped (not root, or /proc/sys read-only);"
  echo "      the runs below are warm"
  cold=false
fi

kinds=(ours ours-1 du gdu-3 gdu)

# Runs one program; prints "<wall ms> <peak KB> <allocated bytes or ->".
run() {
  local kind=$1 start end bytes=-
  $cold && drop_cache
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

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

echo "cache: $($cold && echo cold || echo warm); load before: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) CPUs"
if ! $cold; then
  for kind in "${kinds[@]}"; do run "$kind" >/dev/null; done
fi

printf '%-4s' run
for kind in "${kinds[@]}"; do printf ' %10s %8s' "$kind ms" KB; done
printf ' %s\n' load
for kind in "${kinds[@]}"; do : >"$scratch/$kind"; done
for i in $(seq 1 "$runs"); do
  printf '%-4s' "$i"
  for kind in "${kinds[@]}"; do
    read -r ms kb bytes < <(run "$kind")
    echo "$ms $kb $bytes" >>"$scratch/$kind"
    printf ' %10s %8s' "$ms" "$kb"
  done
  printf ' %s\n' "$(cut -d' ' -f1 /proc/loadavg)"
done
echo "load after:  $(cut -d' ' -f1-3 /proc/loadavg)"

median_ms() { cut -d' ' -f1 "$scratch/$1" | median; }
peak_kb() { cut -d' ' -f2 "$scratch/$1" | sort -n | tail -n1; }
echo
echo "entries:          $(find "$tree" 2>/dev/null | wc -l)"
printf 'median wall ms:  '
for kind in "${kinds[@]}"; do printf ' %s %s,' "$kind" "$(median_ms "$kind")"; done
echo
target=$($cold && echo 1.00 || echo 0.80)
echo "ratios:           ours/gdu $(ratio "$(median_ms ours)" "$(median_ms gdu)") (target <= $target)," \
     "ours/gdu-3 $(ratio "$(median_ms ours)" "$(median_ms gdu-3)"), ours/du $(ratio "$(median_ms ours)" "$(median_ms du)")," \
     "ours-1/du $(ratio "$(median_ms ours-1)" "$(median_ms du)")"
printf 'peak memory KB:  '
for kind in "${kinds[@]}"; do printf ' %s %s,' "$kind" "$(peak_kb "$kind")"; done
echo " (target for ours < 65536)"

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
