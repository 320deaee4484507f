#!/usr/bin/env bash
# Time per pair of two builds, run alternately on the same machine (which may be
# shared: only figures of one session, side by side, compare).
#
#   bench/compare_preset.sh OLD_BUILD NEW_BUILD [ROUNDS] [bench_preset options...]
#
# Each round runs OLD_BUILD's bench_preset, then NEW_BUILD's (the order swaps
# every round), each printing its median wall and CPU seconds per pair; at the
# end: the median over the rounds of each build, the ratio new / old of wall
# and of CPU time, and the load average before and after.
# Default options: the standard process type on 1024 x 1024, one thread, 5 pairs.
#
# Example: a tree of the old commit next to this one,
#   git worktree add /tmp/old <commit>; copy bench/processing/bench_preset.cpp,
#   tools/pivvectors and their CMake lines into it; build bench_preset in both;
#   bench/compare_preset.sh /tmp/old/build build 5
set -euo pipefail
old=$1/bench/processing/bench_preset
new=$2/bench/processing/bench_preset
rounds=${3:-5}
shift $(( $# < 3 ? $# : 3 ))
args=("$@")
[[ ${#args[@]} -gt 0 ]] || args=(--type 3 --size 1024 --threads 1 --pairs 5)
for b in "$old" "$new"; do [[ -x $b ]] || { echo "no $b" >&2; exit 1; }; done

echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
declare -a oldWall oldCpu newWall newCpu
run() { # prints "wall cpu"
  "$1" "${args[@]}" --quiet | sed -n 's/^median per pair: \([0-9.]*\) s wall, \([0-9.]*\) s CPU.*/\1 \2/p'
}
for ((r = 0; r < rounds; ++r)); do
  if (( r % 2 == 0 )); then o=$(run "$old"); n=$(run "$new"); else n=$(run "$new"); o=$(run "$old"); fi
  read -r ow oc <<<"$o"; read -r nw nc <<<"$n"
  oldWall+=("$ow"); oldCpu+=("$oc"); newWall+=("$nw"); newCpu+=("$nc")
  printf 'round %d: old %s s wall %s s CPU, new %s s wall %s s CPU (load %s)\n' \
    $((r + 1)) "$ow" "$oc" "$nw" "$nc" "$(cut -d' ' -f1 /proc/loadavg)"
done
median() { printf '%s\n' "$@" | sort -g | awk '{a[NR]=$1} END {print (NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}'; }
mow=$(median "${oldWall[@]}"); moc=$(median "${oldCpu[@]}")
mnw=$(median "${newWall[@]}"); mnc=$(median "${newCpu[@]}")
echo "median of $rounds rounds: old $mow s wall, $moc s CPU; new $mnw s wall, $mnc s CPU per pair"
awk -v a="$mnw" -v b="$mow" -v c="$mnc" -v d="$moc" \
  'BEGIN {printf "new / old: %.3f wall, %.3f CPU\n", a / b, c / d}'
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
