#!/usr/bin/env bash
# How the standard process type scales with threads and workers.
#
#   bench/threads.sh [BUILD] [PAIRS]
#
# 1. One 2048 x 2048 pair on 1, 2, 4 and 8 engine threads (bench_preset, median of
#    3 pairs after a warm-up): wall and CPU seconds per pair, speed-up over 1 thread.
# 2. PAIRS (50) pairs of 1024 x 1024 through the run control over 1, 2, 4 and 8
#    workers (bench_runQueue --hidden: the window runs the queue, the step not shown;
#    then the pipeline alone): wall and CPU seconds per pair, speed-up over 1 worker.
# The load average is printed beside every figure: on a shared machine only the
# figures of one quiet session compare.
set -euo pipefail
build=${1:-build}
pairs=${2:-50}
load() { cut -d' ' -f1-3 /proc/loadavg; }

echo "== one 2048x2048 pair, standard type, by engine threads"
one=""
for t in 1 2 4 8; do
  line=$("$build/bench/processing/bench_preset" --size 2048 --threads "$t" --pairs 3 --quiet)
  wall=$(sed -n 's/^median per pair: \([0-9.]*\) s wall.*/\1/p' <<<"$line")
  [[ -n $one ]] || one=$wall
  printf '%d thread(s): %s   speed-up %.2f   (load %s)\n' "$t" "$line" "$(awk -v a="$one" -v b="$wall" 'BEGIN {print a / b}')" "$(load)"
done

echo "== $pairs pairs of 1024x1024, standard type, by workers"
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
oneW=""
for w in 1 2 4 8; do
  out=$("$build/bench/app/bench_runQueue" --hidden --pairs "$pairs" --size 1024 --procs "$w" --folder "$folder")
  grep -E "engine objects|^window:|^pipeline alone:" <<<"$out" | sed "s/^/  /"
  wall=$(sed -n 's/^pipeline alone: *[0-9.]* pairs\/s, \([0-9.]*\) s wall.*/\1/p' <<<"$out")
  [[ -n $oneW ]] || oneW=$wall
  printf '%d worker(s): pipeline alone %s s per pair, speed-up %.2f   (load %s)\n' "$w" "$wall" \
    "$(awk -v a="$oneW" -v b="$wall" 'BEGIN {print a / b}')" "$(load)"
done
