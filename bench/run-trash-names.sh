#!/usr/bin/env bash
# Choosing names in the Trash: ITEMS folders moved to the Trash and put back, with a name each, all
# named node_modules, and all named node_modules into a Trash that already holds STALE node_modules.*
# entries (build/bin/trash-names, one process per case so that each peak memory is its own). Each line
# tells where an item's time goes: the check of the running processes right before it, the syncs of
# its Trash record and of the run's journal, its rename, and the rest. Then, where strace is
# installed, the same-named case once more under strace, counting the openat calls that failed, per
# item over the whole process. The machine's load comes first: the figures mean little on a busy one.
#
#   bench/run-trash-names.sh WORK [ITEMS] [STALE]
#
# WORK must not exist; it is made, used and removed again. ITEMS defaults to 10000, STALE to 50000.
set -euo pipefail
cd "$(dirname "$0")/.."

work=${1:?usage: bench/run-trash-names.sh WORK [ITEMS] [STALE]}
items=${2:-10000}
stale=${3:-50000}

[ -e "$work" ] && { echo "$work exists already" >&2; exit 2; }
[ -x build/bin/trash-names ] || make build JOBS=4 >/dev/null
mkdir -p "$work"
trap 'rm -rf "$work"' EXIT

echo "load: $(uptime)"
for case in unique same stale; do
  build/bin/trash-names --home "$work/$case" --case "$case" --items "$items" --stale "$stale"
  rm -rf "$work/$case"
done

if command -v strace >/dev/null; then
  strace -f -c -e trace=openat -o "$work/openat.txt" \
    build/bin/trash-names --home "$work/traced" --case same --items "$items" --stale "$stale" >/dev/null
  # The summary's openat row: "% time seconds usecs/call calls [errors] syscall".
  awk -v items="$items" '$NF == "openat" {
      calls = $4; errors = NF == 6 ? $5 : 0
      printf "openat (same, traced): calls_per_item=%.1f failed_per_item=%.2f\n", calls / items, errors / items
    }' "$work/openat.txt"
else
  echo "openat failures not counted: strace is not installed"
fi
