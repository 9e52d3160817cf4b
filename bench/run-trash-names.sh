#!/usr/bin/env bash
# Choosing names in the Trash: ITEMS folders moved to the Trash and put back, with a name each, all
# named node_modules, and all named node_modules into a Trash that already holds STALE node_modules.*
# entries (build/bin/trash-names, one process per case so that each peak memory is its own).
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

for case in unique same stale; do
  build/bin/trash-names --home "$work/$case" --case "$case" --items "$items" --stale "$stale"
  rm -rf "$work/$case"
done
