# Shared by bench/run-scan.sh and bench/run-measure.sh (sourced, not run): the tools they need, the
# warm or cold page cache, the alternating timed rounds and their medians.
#
# The sourcing script sets `scratch` (a scratch folder), `cold` (true or false), `runs`, the array `kinds`
# of the programs to compare, and defines `run KIND`, which runs one program and prints
# "<wall ms> <peak KB> [anything else]".

install_missing() {
  local missing=()
  [ -x /usr/bin/time ] || missing+=(time)
  command -v gdu >/dev/null || missing+=(gdu)
  if [ ${#missing[@]} -gt 0 ]; then
    local sudo_cmd=()
    [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
    "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
  fi
}

drop_cache() { sync && echo 3 >/proc/sys/vm/drop_caches 2>/dev/null; }

# Turns `cold` off, saying so, where the page cache cannot be dropped.
check_cold() {
  if $cold && ! drop_cache; then
    echo "cold: this machine does not let the page cache be dropped (not root, or /proc/sys read-only);"
    echo "      the runs below are warm"
    cold=false
  fi
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
median_ms() { cut -d' ' -f1 "$scratch/$1" | median; }
peak_kb() { cut -d' ' -f2 "$scratch/$1" | sort -n | tail -n1; }

# One untimed run of each program on a warm cache, then `runs` rounds that run each program once, in
# turn, with the page cache dropped before each run when cold; every run is kept in "$scratch/KIND".
time_rounds() {
  local kind i line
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
      $cold && drop_cache
      line=$(run "$kind")
      echo "$line" >>"$scratch/$kind"
      printf ' %10s %8s' $(echo "$line" | cut -d' ' -f1-2)
    done
    printf ' %s\n' "$(cut -d' ' -f1 /proc/loadavg)"
  done
  echo "load after:  $(cut -d' ' -f1-3 /proc/loadavg)"
}

# The median wall time and the peak memory of each program.
print_figures() {
  local kind
  printf 'median wall ms:  '
  for kind in "${kinds[@]}"; do printf ' %s %s,' "$kind" "$(median_ms "$kind")"; done
  printf '\npeak memory KB:  '
  for kind in "${kinds[@]}"; do printf ' %s %s,' "$kind" "$(peak_kb "$kind")"; done
  echo
}
