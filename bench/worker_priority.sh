#!/usr/bin/env bash
# What the workers' priority costs a run and gives the window.
#
#   taskset -c 0,1 bench/worker_priority.sh [BUILD] [PAIRS] [ROUNDS] [WORKERS]
#
# Run it on cores kept for timing (taskset): the competing job and the runs share
# them, and the competing job, a child of this script, shares its session and so
# its scheduling group.
# 1. A run's time without and with one competing ordinary job (a busy loop at the
#    caller's priority): bench_runQueue --hidden, PAIRS (50) pairs of 1024 x 1024,
#    standard type, WORKERS workers (the cores this script may use, as the window
#    takes by default); alternately without and with the job, ROUNDS (2) times;
#    prints the wall and CPU seconds per pair of the pipeline alone and of the
#    window, and the ratio with / without.
# 2. The window's largest gap during a run with the step shown (bench_runQueue
#    --vis: the Vis tab open and drawing live), without and with the competing job.
# Beside every figure: the load average, and the share of these cores that other
# processes took during the run (any that are not pinned elsewhere).
set -euo pipefail
build=${1:-build}
pairs=${2:-50}
rounds=${3:-2}
workers=${4:-$(nproc)}
bench=$build/bench/app/bench_runQueue
load() { cut -d' ' -f1-3 /proc/loadavg; }
folder=$(mktemp -d)
busy=""
cleanup() { [[ -z $busy ]] || kill "$busy" 2>/dev/null || true; rm -rf "$folder"; }
trap cleanup EXIT

# Busy and total clock ticks of the cores this script may use, and the CPU ticks
# of its finished children (the runs and the competing job).
cores=$(taskset -pc $$ | sed 's/.*: //')
ticks() {
  local busy=0 total=0 c f
  for c in $(awk -v list="$cores" 'BEGIN {
      n = split(list, parts, ",")
      for (i = 1; i <= n; ++i) { m = split(parts[i], r, "-"); for (k = r[1]; k <= (m > 1 ? r[2] : r[1]); ++k) print k }
    }'); do
    read -r -a f < <(grep "^cpu$c " /proc/stat)
    busy=$((busy + f[1] + f[2] + f[3] + f[6] + f[7] + f[8]))
    total=$((total + f[1] + f[2] + f[3] + f[4] + f[5] + f[6] + f[7] + f[8]))
  done
  read -r -a f < /proc/$$/stat
  echo "$busy $total $((f[15] + f[16]))"
}
mark=""
started() { mark=$(ticks); }
others() {
  local a b
  read -r -a a <<<"$mark"
  read -r -a b <<<"$(ticks)"
  awk -v busy=$((b[0] - a[0])) -v total=$((b[1] - a[1])) -v ours=$((b[2] - a[2])) \
    'BEGIN {x = total > 0 ? (busy - ours) / total : 0; printf "%.0f %%", 100 * (x < 0 ? 0 : x)}'
}
compete() { ( while :; do :; done ) & busy=$!; }
stopCompeting() { kill "$busy"; wait "$busy" 2>/dev/null || true; busy=""; }

alone() { sed -n 's/^pipeline alone: *[0-9.]* pairs\/s, \([0-9.]*\) s wall.*/\1/p' <<<"$1"; }
run() { "$bench" "$@" --pairs "$pairs" --size 1024 --procs "$workers" --folder "$folder"; }
echo "cores $cores, $workers workers, $pairs pairs"
run --hidden > /dev/null # the images, written once; a warm-up

declare -a without with
for ((r = 0; r < rounds; ++r)); do
  started
  out=$(run --hidden)
  without+=("$(alone "$out")")
  echo "round $((r + 1)) without a competing job (load $(load); other processes $(others) of the cores):"
  grep -E "^window:|^pipeline alone:" <<<"$out" | sed "s/^/  /"
  started
  compete
  out=$(run --hidden)
  stopCompeting
  with+=("$(alone "$out")")
  echo "round $((r + 1)) with one competing job (load $(load); other processes $(others) of the cores):"
  grep -E "^window:|^pipeline alone:" <<<"$out" | sed "s/^/  /"
done
median() { printf '%s\n' "$@" | sort -g | awk '{a[NR]=$1} END {print (NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}'; }
printf 'pipeline alone, s per pair: without %s, with %s, with / without %.2f\n' "$(median "${without[@]}")" \
  "$(median "${with[@]}")" "$(awk -v a="$(median "${with[@]}")" -v b="$(median "${without[@]}")" 'BEGIN {print a / b}')"

for job in without with; do
  started
  [[ $job == without ]] || compete
  out=$(run --vis)
  [[ $job == without ]] || stopCompeting
  echo "== the window's largest gap, the step shown, $job a competing job (load $(load); other processes $(others) of the cores)"
  grep -E "GUI gap|largest gap|^window:" <<<"$out"
done
