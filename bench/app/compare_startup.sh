#!/usr/bin/env bash
# Start-up CPU of two builds, run alternately on the same machine (which may
# be shared: only figures of one session, side by side, compare).
#
#   bench/app/compare_startup.sh OLD_BUILD NEW_BUILD [ROUNDS] [CPUS]
#
# Each round runs OLD_BUILD's bench_startup, then NEW_BUILD's (the order swaps
# every round), pinned to CPUS (default 0,1); each prints the CPU of its start
# (all threads) and its split. At the end: the median over the rounds of each
# figure, the ratio new / old, and the load average before and after.
set -euo pipefail
if [[ ${1:-} == -h || ${1:-} == --help ]]; then
  sed -n '2,/^set /{/^set /d; s/^# \{0,1\}//; p}' "$0" # the comment at the head of this file
  exit 0
fi
old=$1/bench/app/bench_startup
new=$2/bench/app/bench_startup
rounds=${3:-5}
cpus=${4:-0,1}
for b in "$old" "$new"; do [[ -x $b ]] || { echo "no $b" >&2; exit 1; }; done

echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
declare -a oldStart oldLoad oldWin newStart newLoad newWin
run() { # prints "start load window"
  taskset -c "$cpus" "$1" 2>/dev/null | awk -F: '
    /^CPU of the start/ {s = $2} /library load/ {l = $2} /window \(main to shown\)/ {w = $2}
    END {gsub(/[ s]/, "", s); gsub(/[ s]/, "", l); gsub(/[ s]/, "", w); print s, l, w}'
}
for ((r = 0; r < rounds; ++r)); do
  if (( r % 2 == 0 )); then o=$(run "$old"); n=$(run "$new"); else n=$(run "$new"); o=$(run "$old"); fi
  read -r os ol ow <<<"$o"; read -r ns nl nw <<<"$n"
  oldStart+=("$os"); oldLoad+=("$ol"); oldWin+=("$ow"); newStart+=("$ns"); newLoad+=("$nl"); newWin+=("$nw")
  printf 'round %d: old %s s (load %s, window %s), new %s s (load %s, window %s); load average %s\n' \
    $((r + 1)) "$os" "$ol" "$ow" "$ns" "$nl" "$nw" "$(cut -d' ' -f1 /proc/loadavg)"
done
median() { printf '%s\n' "$@" | sort -g | awk '{a[NR]=$1} END {print (NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}'; }
mos=$(median "${oldStart[@]}"); mol=$(median "${oldLoad[@]}"); mow=$(median "${oldWin[@]}")
mns=$(median "${newStart[@]}"); mnl=$(median "${newLoad[@]}"); mnw=$(median "${newWin[@]}")
printf '\nmedian CPU of the start: old %s s, new %s s, new/old %.3f\n' "$mos" "$mns" "$(echo "$mns / $mos" | bc -l)"
printf '  library load:          old %s s, new %s s, new/old %.3f\n' "$mol" "$mnl" "$(echo "$mnl / $mol" | bc -l)"
printf '  window:                old %s s, new %s s, new/old %.3f\n' "$mow" "$mnw" "$(echo "$mnw / $mow" | bc -l)"
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
