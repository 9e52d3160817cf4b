#!/usr/bin/env bash
# Times one full scan (build/bin/tovra-scan with every adapter) side by side with `gdu -nps` (all cores),
# `gdu -nps -m 3` and `du -s`, and prints the median wall times, their ratios and the peak memory of each.
#
#   bench/run-scan.sh [--cold] HOME [RUNS]
#
# HOME is a developer home; bench/make-home makes a synthetic one. RUNS (default 5) timed runs of the
# programs alternate run by run. Warm (the default): one untimed run of each first fills the page cache.
# --cold: the page cache is dropped before every run (as root, through /proc/sys/vm/drop_caches); where
# the machine does not allow that, the script says so and the runs are warm. The times compared are the
# medians; peak memory is the largest of the timed runs. The scan runs twice per round: with its default
# pool (one walker per core) and with a pool of one. TOVRA_SCAN_BASELINE names another tovra-scan (an
# earlier build, say) to time beside them.
#
# Last, on a warm cache: how long a scan takes to end after SIGINT (sent 0.3 s after it started), and
# build/bin/scan-phases's account of where one more scan's wall time goes.
#
# What each one reads:
#   tovra-scan  --home HOME --folder HOME/Projects --folder HOME/Downloads (the scan folders that exist):
#               the scan folders once for the inventory (without dependency, build-output and
#               version-control folders), then what the adapters measure: project outputs, the package
#               caches, model stores, editor data, application caches, tool data and the home Trash, all
#               below HOME (the XDG variables are cleared, so HOME's default folders are the ones read).
#               .NET "obj" and "bin" and Unity "Logs" and "Build" folders are read twice (walked by the
#               inventory, then measured). It also lists the processes and asks for the Docker engine. Its
#               time includes writing the session JSON (to /dev/null).
#   du -s HOME and gdu -nps [-m 3] HOME: every entry below HOME, which covers everything the scan reads.
# Targets: the scan at most 0.8 x gdu -nps's median wall time warm and 1.0 x cold, peak memory under 64 MiB,
# the pool of one no slower than the scan before the pool existed.
set -euo pipefail
cd "$(dirname "$0")/.."

cold=false
if [ "${1:-}" = --cold ]; then
  cold=true
  shift
fi
home=${1:?usage: bench/run-scan.sh [--cold] HOME [RUNS]}
runs=${2:-5}
scan=${TOVRA_SCAN:-build/bin/tovra-scan}
baseline=${TOVRA_SCAN_BASELINE:-}
phases=build/bin/scan-phases

source bench/timing.sh
install_missing
if [ ! -x "$scan" ] || [ ! -x "$phases" ]; then
  make build JOBS=4 >/dev/null
fi

scan_folders=()
folders=()
for name in Projects Downloads; do
  if [ -d "$home/$name" ]; then
    scan_folders+=("$home/$name")
    folders+=(--folder "$home/$name")
  fi
done

# The user folders of HOME, not those of whoever runs the benchmark.
unset XDG_CACHE_HOME XDG_CONFIG_HOME XDG_DATA_HOME XDG_STATE_HOME

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

check_cold

kinds=(scan scan-1)
[ -n "$baseline" ] && kinds+=(before)
kinds+=(du gdu-3 gdu)

# Runs one program; prints "<wall ms> <peak KB>".
run() {
  local kind=$1 start end
  start=$(date +%s%N)
  case $kind in
    scan)   /usr/bin/time -f %M -o "$scratch/rss" "$scan" --home "$home" "${folders[@]}" \
              >/dev/null 2>"$scratch/scan-errors" ;;
    scan-1) /usr/bin/time -f %M -o "$scratch/rss" "$scan" --home "$home" "${folders[@]}" --pool-size 1 \
              >/dev/null 2>/dev/null ;;
    before) /usr/bin/time -f %M -o "$scratch/rss" "$baseline" --home "$home" "${folders[@]}" \
              >/dev/null 2>/dev/null ;;
    # Both report what they cannot read and still give their total.
    du)     /usr/bin/time -f %M -o "$scratch/rss" du -s "$home" >/dev/null 2>&1 || true ;;
    gdu-3)  /usr/bin/time -f %M -o "$scratch/rss" gdu -nps -m 3 "$home" >/dev/null 2>&1 || true ;;
    gdu)    /usr/bin/time -f %M -o "$scratch/rss" gdu -nps "$home" >/dev/null 2>&1 || true ;;
  esac
  end=$(date +%s%N)
  echo "$(( (end - start) / 1000000 )) $(tail -n1 "$scratch/rss")"
}

time_rounds
echo
echo "entries:          $(find "$home" 2>/dev/null | wc -l) below $home"
echo "last scan:        $(tail -n1 "$scratch/scan-errors")"
print_figures
target=$($cold && echo 1.00 || echo 0.80)
echo "ratios:           scan/gdu $(ratio "$(median_ms scan)" "$(median_ms gdu)") (target <= $target)," \
     "scan/gdu-3 $(ratio "$(median_ms scan)" "$(median_ms gdu-3)"), scan/du $(ratio "$(median_ms scan)" "$(median_ms du)")"
if [ -n "$baseline" ]; then
  echo "                  scan-1/before $(ratio "$(median_ms scan-1)" "$(median_ms before)") (target <= 1.00)"
fi
echo "                  (target for the scan's peak memory < 65536 KB)"

if $cold; then
  exit 0
fi
echo
# How long a stop takes: SIGINT 0.3 s into a scan, then the time until the cancelled session is written
# and the program has ended. A scan that ended before the signal does not count.
: >"$scratch/stop"
for i in $(seq 1 "$runs"); do
  "$scan" --home "$home" "${folders[@]}" --output "$scratch/stopped.json" 2>/dev/null &
  pid=$!
  sleep 0.3
  start=$(date +%s%N)
  kill -INT "$pid" 2>/dev/null || true
  wait "$pid" || true
  end=$(date +%s%N)
  if grep -q '"cancelled": true' "$scratch/stopped.json"; then
    echo "$(( (end - start) / 1000000 ))" >>"$scratch/stop"
  fi
done
if [ -s "$scratch/stop" ]; then
  echo "stop to exit:     median $(median <"$scratch/stop") ms, most $(sort -n "$scratch/stop" | tail -n1) ms" \
       "over $(wc -l <"$scratch/stop") stopped scans (target <= 100)"
else
  echo "stop to exit:     every scan ended within 0.3 s, before the stop"
fi
echo
echo "where one scan's time goes (adapters run three at a time, their trees walked by the pool):"
"$phases" "$home" "${scan_folders[@]}" | sed 's/^/  /'
