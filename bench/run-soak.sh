#!/usr/bin/env bash
# The soak: scans and measurements of trees of growing size, to show that memory stays flat as the
# tree grows (only multiply-linked files are remembered), then a cleanup of many items with a
# restore of every one.
#
#   bench/run-soak.sh WORK [ENTRIES...]
#
# WORK must not exist; it is made, used and removed again. For each ENTRIES (default 1000000 and
# 5000000), one after the other so that only one tree takes disk space at a time: bench/make-tree
# makes the tree, build/bin/tovra-scan scans it as a scan folder of its own home, build/bin/measure
# measures it with the scan's hard-link ledger, and the tree is deleted. Then build/bin/soak-cleanup
# moves SOAK_ITEMS (default 10000) node_modules folders to the Trash and restores them all. Each
# line gives the wall time and the peak memory. A tree of 5,000,000 entries takes about 30 GB.
set -euo pipefail
cd "$(dirname "$0")/.."

work=${1:?usage: bench/run-soak.sh WORK [ENTRIES...]}
shift
sizes=("$@")
[ "${#sizes[@]}" -gt 0 ] || sizes=(1000000 5000000)
items=${SOAK_ITEMS:-10000}

[ -e "$work" ] && { echo "$work exists already" >&2; exit 2; }
if [ ! -x build/bin/tovra-scan ] || [ ! -x build/bin/measure ] || [ ! -x build/bin/soak-cleanup ]; then
  make build JOBS=4 >/dev/null
fi
[ -x /usr/bin/time ] || { echo "/usr/bin/time is needed (Debian package time)" >&2; exit 2; }
mkdir -p "$work"
trap 'rm -rf "$work"' EXIT

# The XDG variables of the caller must not lead the scan out of the tree.
unset XDG_DATA_HOME XDG_CONFIG_HOME XDG_CACHE_HOME

for entries in "${sizes[@]}"; do
  tree="$work/tree-$entries"
  start=$(date +%s)
  bench/make-tree "$tree" "$entries" >/dev/null
  echo "tree of $entries entries made in $(( $(date +%s) - start )) s ($(du -sh "$tree" | cut -f1) on disk)"
  HOME="$tree" build/bin/tovra-scan --home "$tree" --folder "$tree" --output /dev/null 2>"$work/scan" || true
  echo "  scan:    $(tail -n1 "$work/scan")"
  /usr/bin/time -f %M -o "$work/rss" build/bin/measure "$tree" >"$work/measure" || true
  echo "  measure: seconds=$(sed -n 's/^seconds: //p' "$work/measure") peak_rss_kib=$(tail -n1 "$work/rss")" \
       "files=$(sed -n 's/^fileCount: //p' "$work/measure")" \
       "hard_links_counted_once=$(sed -n 's/^hardLinkedSkipped: //p' "$work/measure")"
  chmod -R u+rwx "$tree"
  rm -rf "$tree"
done

echo "cleanup of $items items and a restore of all:"
build/bin/soak-cleanup --home "$work/cleanup" --items "$items" | sed 's/^/  /'
