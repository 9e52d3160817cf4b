#!/usr/bin/env bash
# Choosing names in the Trash: ITEMS folders moved to the Trash and put back, with a name each, all
# named node_modules, and all named node_modules into a Trash that already holds STALE node_modules.*
# entries (build/bin/trash-names, one process per case so that each peak memory is its own). Each line
# tells where an item's time goes: the check of the running processes right before it, the syncs of
# its Trash record and of the run's journal, its rename, and the rest. Then, as root, the same-named
# case once more with MOUNTS more lines in the mount table (tmpfs mounts in a mount namespace of the
# run's own), and its cleanup time against the run without them. Then, where strace is installed, the
# same-named case once more under strace, counting the openat calls that failed, per item over the
# whole process. The machine's load comes first: the figures mean little on a busy one.
#
#   bench/run-trash-names.sh [--bindfs] WORK [ITEMS] [STALE] [MOUNTS]
#
# WORK must not exist; it is made, used and removed again. ITEMS defaults to 10000, STALE to 50000,
# MOUNTS to 3000 (0: no such run). With --bindfs (root only) every run has its home, Trash included,
# on bindfs (trash-names --bindfs): a FUSE file system without the no-replace rename, as a home on NFS
# or a disk read through ntfs-3g is.
set -euo pipefail
cd "$(dirname "$0")/.."

disk=()
if [ "${1:-}" = --bindfs ]; then
  disk=(--bindfs)
  shift
  [ "$(id -u)" = 0 ] || { echo "--bindfs needs root" >&2; exit 2; }
fi
work=${1:?usage: bench/run-trash-names.sh [--bindfs] WORK [ITEMS] [STALE] [MOUNTS]}
items=${2:-10000}
stale=${3:-50000}
mounts=${4:-3000}

[ -e "$work" ] && { echo "$work exists already" >&2; exit 2; }
[ -x build/bin/trash-names ] || make build JOBS=4 >/dev/null
mkdir -p "$work"
trap 'rm -rf "$work"' EXIT

echo "load: $(uptime)"
clean_seconds() { sed -n 's/.* clean_seconds=\([0-9.]*\) .*/\1/p'; }
for case in unique same stale; do
  line=$(build/bin/trash-names --home "$work/$case" --case "$case" --items "$items" --stale "$stale" \
    ${disk[@]+"${disk[@]}"})
  echo "$line"
  [ "$case" = same ] && same_seconds=$(clean_seconds <<<"$line")
  rm -rf "$work/$case"
done

if [ "$mounts" -gt 0 ] && [ "$(id -u)" = 0 ]; then
  line=$(build/bin/trash-names --home "$work/mounted" --case same --items "$items" --mounts "$mounts" \
    ${disk[@]+"${disk[@]}"})
  echo "$line"
  awk -v with="$(clean_seconds <<<"$line")" -v without="$same_seconds" -v mounts="$mounts" \
    'BEGIN { printf "same with %d more mounts: %.2fx the cleanup time without them\n", mounts, with / without }'
  rm -rf "$work/mounted"
elif [ "$mounts" -gt 0 ]; then
  echo "the run with $mounts more mounts needs root: not run"
fi

if [ "${#disk[@]}" -gt 0 ]; then
  # strace -f would count the calls of the bindfs server, a child of the run, as well.
  echo "openat failures not counted on bindfs"
elif command -v strace >/dev/null; then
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
