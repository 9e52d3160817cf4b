#!/usr/bin/env bash
# What watching a scan's calls costs where no share is involved: one scan of a large local tree
# (build/bin/tovra-scan --folder TREE, every adapter, in an empty home) with and without a FUSE file
# system in the mount table (bindfs showing an unrelated empty folder). With one there, each call of the
# scan first looks at the device of what it touches, to tell whether it reaches a file system that may
# not answer. Both kinds run in a mount namespace of their own (unshare), so that they differ by that
# mount alone.
#
#   bench/run-watch-cost.sh TREE [RUNS]
#
# TREE is a large folder on a local disk; bench/make-tree makes one. RUNS (default 7) rounds run each kind
# once, in turn, on a warm cache (one untimed run of each first); prints every run with the machine's
# load, the median wall times and peak memory, and the ratio of the medians. Needs root and bindfs.
# Target: the scan with the FUSE mount at most 1.05 x the scan without it.
set -euo pipefail
cd "$(dirname "$0")/.."

tree=${1:?usage: bench/run-watch-cost.sh TREE [RUNS]}
runs=${2:-7}
scan=${TOVRA_SCAN:-build/bin/tovra-scan}
cold=false

[ "$(id -u)" = 0 ] || { echo "run-watch-cost.sh needs root (a mount namespace and bindfs)" >&2; exit 2; }
command -v bindfs >/dev/null || { echo "bindfs is not installed (scripts/install-deps test)" >&2; exit 2; }
[ -x /usr/bin/time ] || apt-get install -y -qq --no-install-recommends time >/dev/null
source bench/timing.sh
if [ ! -x "$scan" ]; then
  make build JOBS=3 >/dev/null
fi

# The user folders of the empty home, not those of whoever runs the benchmark.
unset XDG_CACHE_HOME XDG_CONFIG_HOME XDG_DATA_HOME XDG_STATE_HOME

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/home" "$scratch/empty" "$scratch/mnt"

kinds=(local fuse)

# The types of file system that may not answer (MountTable::mayNotAnswer), as an awk pattern.
may_not_answer='^(fuse|fuseblk|fuse[.].*|nfs4?|cifs|smb3|smbfs|sshfs|autofs|virtiofs|9p|vboxsf)$'

# Runs one scan in a mount namespace of its own, with bindfs mounted there for "fuse"; prints
# "<wall ms> <peak KB> <mounts in the table that may not answer>".
run() {
  unshare --mount --propagation private bash -c '
    set -e
    kind=$1 scratch=$2 scan=$3 tree=$4 types=$5
    if [ "$kind" = fuse ]; then bindfs "$scratch/empty" "$scratch/mnt"; fi
    mounts=$(awk -v types="$types" '"'"'$3 ~ types'"'"' /proc/self/mounts | wc -l)
    start=$(date +%s%N)
    /usr/bin/time -f %M -o "$scratch/rss" "$scan" --home "$scratch/home" --folder "$tree" \
      >/dev/null 2>"$scratch/scan-errors"
    end=$(date +%s%N)
    if [ "$kind" = fuse ]; then umount "$scratch/mnt"; fi
    echo "$(( (end - start) / 1000000 )) $(tail -n1 "$scratch/rss") $mounts"
  ' _ "$1" "$scratch" "$scan" "$tree" "$may_not_answer"
}

time_rounds
echo
echo "entries:          $(find "$tree" 2>/dev/null | wc -l) below $tree"
echo "last scan:        $(tail -n1 "$scratch/scan-errors")"
echo "mounts that may not answer: local $(cut -d' ' -f3 "$scratch/local" | sort -u | tr '\n' ' ')," \
     "fuse $(cut -d' ' -f3 "$scratch/fuse" | sort -u | tr '\n' ' ')"
print_figures
echo "ratio:            fuse/local $(ratio "$(median_ms fuse)" "$(median_ms local)") (target <= 1.05)"
