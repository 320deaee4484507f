#!/usr/bin/env bash
# What the workers' priority costs a run and gives the window.
#
#   bench/worker_priority.sh [BUILD] [PAIRS] [ROUNDS]
#
# 1. A run's time without and with one competing ordinary job (a busy loop at the
#    caller's priority, in the same session): bench_runQueue --hidden, PAIRS (50)
#    pairs of 1024 x 1024, standard type, 8 workers; alternately without and with
#    the job, ROUNDS (2) times; prints the wall and CPU seconds per pair of the
#    pipeline alone and of the window, and the ratio with / without.
# 2. The window's largest gap during a run with the step shown (bench_runQueue
#    --vis: the Vis tab open and drawing live), without a competing job.
# The load average is printed beside every figure.
set -euo pipefail
build=${1:-build}
pairs=${2:-50}
rounds=${3:-2}
bench=$build/bench/app/bench_runQueue
load() { cut -d' ' -f1-3 /proc/loadavg; }
folder=$(mktemp -d)
busy=""
cleanup() { [[ -z $busy ]] || kill "$busy" 2>/dev/null || true; rm -rf "$folder"; }
trap cleanup EXIT

alone() { sed -n 's/^pipeline alone: *[0-9.]* pairs\/s, \([0-9.]*\) s wall.*/\1/p' <<<"$1"; }
run() { "$bench" --hidden --pairs "$pairs" --size 1024 --procs 8 --folder "$folder"; }
run > /dev/null # the images, written once

declare -a without with
for ((r = 0; r < rounds; ++r)); do
  out=$(run)
  without+=("$(alone "$out")")
  echo "round $((r + 1)) without a competing job (load $(load)):"
  grep -E "^window:|^pipeline alone:" <<<"$out" | sed "s/^/  /"
  ( while :; do :; done ) &
  busy=$!
  out=$(run)
  kill "$busy"; wait "$busy" 2>/dev/null || true; busy=""
  with+=("$(alone "$out")")
  echo "round $((r + 1)) with one competing job (load $(load)):"
  grep -E "^window:|^pipeline alone:" <<<"$out" | sed "s/^/  /"
done
median() { printf '%s\n' "$@" | sort -g | awk '{a[NR]=$1} END {print (NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}'; }
printf 'pipeline alone, s per pair: without %s, with %s, with / without %.2f\n' "$(median "${without[@]}")" \
  "$(median "${with[@]}")" "$(awk -v a="$(median "${with[@]}")" -v b="$(median "${without[@]}")" 'BEGIN {print a / b}')"

echo "== the window's largest gap, the step shown (load $(load))"
"$bench" --vis --pairs "$pairs" --size 1024 --procs 8 --folder "$folder" | grep -E "GUI gap|largest gap|^window:"
echo "load average after: $(load)"
