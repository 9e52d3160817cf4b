#!/usr/bin/env bash
# Times one full scan (build/bin/tovra-scan with every adapter) side by side with `du -s` and
# `gdu -nps -m 3`, on a warm cache, and prints the median wall times, their ratios and the peak memory of
# each.
#
#   bench/run-scan.sh HOME [RUNS]
#
# HOME is a developer home; bench/make-home makes a synthetic one. RUNS (default 5) timed runs of the three
# programs alternate, after one untimed run of each that warms the cache. The times compared are the
# medians; peak memory is the largest of the timed runs. Last, build/bin/scan-phases shows where one more
# scan's wall time goes.
#
# What each one reads:
#   tovra-scan  --home HOME --folder HOME/Projects --folder HOME/Downloads (the scan folders that exist):
#               the scan folders once for the inventory (without dependency, build-output and
#               version-control folders), then what the adapters measure: project outputs, the package
#               caches, model stores, editor data, application caches, tool data and the home Trash, all
#               below HOME (the XDG variables are cleared, so HOME's default folders are the ones read). .NET "obj" and "bin" and Unity "Logs" and "Build" folders are read twice (walked by the
#               inventory, then measured). It also lists the processes and asks for the Docker engine. Its
#               time includes writing the session JSON (to /dev/null).
#   du -s HOME and gdu -nps -m 3 HOME: every entry below HOME, which covers everything the scan reads.
# Targets: the scan at most 1.0 x gdu's and 1.5 x du's median wall time, peak memory under 64 MiB.
set -euo pipefail
cd "$(dirname "$0")/.."

home=${1:?usage: bench/run-scan.sh HOME [RUNS]}
runs=${2:-5}
scan=${TOVRA_SCAN:-build/bin/tovra-scan}
phases=build/bin/scan-phases

missing=()
[ -x /usr/bin/time ] || missing+=(time)
command -v gdu >/dev/null || missing+=(gdu)
if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=()
  [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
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

# Runs one program; prints "<wall ms> <peak KB>".
run() {
  local kind=$1 start end
  start=$(date +%s%N)
  case $kind in
    scan) /usr/bin/time -f %M -o "$scratch/rss" "$scan" --home "$home" "${folders[@]}" \
            >/dev/null 2>"$scratch/scan-errors" ;;
    # Both report what they cannot read and still give their total.
    du)   /usr/bin/time -f %M -o "$scratch/rss" du -s "$home" >/dev/null 2>&1 || true ;;
    gdu)  /usr/bin/time -f %M -o "$scratch/rss" gdu -nps -m 3 "$home" >/dev/null 2>&1 || true ;;
  esac
  end=$(date +%s%N)
  echo "$(( (end - start) / 1000000 )) $(tail -n1 "$scratch/rss")"
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) CPUs"
for kind in scan du gdu; do run "$kind" >/dev/null; done

printf '%-4s %10s %10s %10s %10s %10s %10s\n' run 'scan ms' 'scan KB' 'du ms' 'du KB' 'gdu ms' 'gdu KB'
for kind in scan du gdu; do : >"$scratch/$kind"; done
for i in $(seq 1 "$runs"); do
  line=()
  for kind in scan du gdu; do
    read -r ms kb < <(run "$kind")
    echo "$ms $kb" >>"$scratch/$kind"
    line+=("$ms" "$kb")
  done
  printf '%-4s %10s %10s %10s %10s %10s %10s\n' "$i" "${line[@]}"
done
echo "load after:  $(cut -d' ' -f1-3 /proc/loadavg)"

median_ms() { cut -d' ' -f1 "$scratch/$1" | median; }
peak_kb() { cut -d' ' -f2 "$scratch/$1" | sort -n | tail -n1; }
scan_ms=$(median_ms scan) du_ms=$(median_ms du) gdu_ms=$(median_ms gdu)
scan_kb=$(peak_kb scan) du_kb=$(peak_kb du) gdu_kb=$(peak_kb gdu)
echo
echo "entries:          $(find "$home" 2>/dev/null | wc -l) below $home"
echo "last scan:        $(tail -n1 "$scratch/scan-errors")"
echo "median wall time: scan ${scan_ms} ms, du ${du_ms} ms, gdu ${gdu_ms} ms"
echo "ratios:           scan/gdu $(ratio "$scan_ms" "$gdu_ms") (target <= 1.00), scan/du $(ratio "$scan_ms" "$du_ms") (target <= 1.50)"
echo "peak memory:      scan ${scan_kb} KB (target < 65536), du ${du_kb} KB, gdu ${gdu_kb} KB"
echo
echo "where one scan's time goes (adapters run three at a time):"
"$phases" "$home" "${scan_folders[@]}" | sed 's/^/  /'
