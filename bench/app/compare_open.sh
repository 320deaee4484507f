#!/usr/bin/env bash
# File > Open and a start on a large workspace, two builds side by side,
# run alternately on the same machine (which may be shared: only figures of
# one session, side by side, compare).
#
#   bench/app/compare_open.sh OLD_BUILD NEW_BUILD [ROUNDS] [WORKSPACE]
#
# WORKSPACE: a workspace file both builds read; by default the one
# NEW_BUILD's make_bigWorkspace makes (10 projects of 5 PIV processes, runs
# of 10,000 and 1,000 pairs, some 500 MB), kept in
# ${TMPDIR:-/tmp}/fluxa_bigWorkspace for the next session. A build without
# bench_openWorkspace (an earlier release's) gets this tree's, built
# against it (bench/app/build_against.sh) into ${TMPDIR:-/tmp}/fluxa_bench_<name>.
#
# Each round runs, in turns that swap every round, the Open of OLD_BUILD
# and NEW_BUILD, then their starts, each in a process of its own
# (bench_openWorkspace). At the end: the median over the rounds of each
# figure, the ratio new / old, and the load average before and after.
set -euo pipefail
if [[ ${1:-} == -h || ${1:-} == --help ]]; then
  sed -n '2,/^set /{/^set /d; s/^# \{0,1\}//; p}' "$0" # the comment at the head of this file
  exit 0
fi
here=$(cd "$(dirname "$0")" && pwd)
rounds=${3:-5}
scratch=${TMPDIR:-/tmp}
workspace=${4:-$scratch/fluxa_bigWorkspace/big.fluxa_wksp}

# The bench of a build, built against it when the build has none.
benchOf() {
  local build
  build=$(cd "$1" && pwd)
  if [[ -x $build/bench/app/bench_openWorkspace ]]; then echo "$build/bench/app/bench_openWorkspace"; return; fi
  local out=$scratch/fluxa_bench_$(echo "$build" | tr / _)/bench_openWorkspace
  [[ -x $out ]] || "$here/build_against.sh" "$build" "$here/bench_openWorkspace.cpp" "$out" >&2
  echo "$out"
}
old=$(benchOf "$1")
new=$(benchOf "$2")
if [[ ! -f $workspace ]]; then
  mkdir -p "$(dirname "$workspace")"
  "$2/bench/app/make_bigWorkspace" "$workspace" 2>/dev/null
fi
echo "workspace: $workspace ($(du -sh "$workspace" | cut -f1))"

# One measure: the figures of the line "bench:", or the run's failure.
measure() {
  local line
  line=$("$1" "$2" "$workspace" 2>/dev/null | grep '^bench:' || true)
  [[ -n $line ]] || { echo "the $2 of $1 printed no figures" >&2; exit 1; }
  set -- $line
  [[ $2 == 1 ]] || { echo "the $2 did not take the workspace: $line" >&2; exit 1; }
  echo "${line#bench: }"
}
# Open: taken projects wall cpu gui answer peak before; start: taken projects shown answered cpu peak.
declare -a oOW oOC oOP nOW nOC nOP oSW oSC oSP nSW nSC nSP
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
for ((r = 0; r < rounds; ++r)); do
  if (( r % 2 == 0 )); then first=$old; second=$new; else first=$new; second=$old; fi
  declare -A open start
  for b in "$first" "$second"; do open[$b]=$(measure "$b" open); done
  for b in "$first" "$second"; do start[$b]=$(measure "$b" start); done
  read -r _ _ ow oc _ _ op _ <<<"${open[$old]}"; read -r _ _ nw nc _ _ np _ <<<"${open[$new]}"
  read -r _ _ _ osw osc osp <<<"${start[$old]}"; read -r _ _ _ nsw nsc nsp <<<"${start[$new]}"
  oOW+=("$ow"); oOC+=("$oc"); oOP+=("$op"); nOW+=("$nw"); nOC+=("$nc"); nOP+=("$np")
  oSW+=("$osw"); oSC+=("$osc"); oSP+=("$osp"); nSW+=("$nsw"); nSC+=("$nsc"); nSP+=("$nsp")
  printf 'round %d: Open old %s s (CPU %s, %s MiB), new %s s (CPU %s, %s MiB); start old %s s (CPU %s, %s MiB), new %s s (CPU %s, %s MiB); load %s\n' \
    $((r + 1)) "$ow" "$oc" "$op" "$nw" "$nc" "$np" "$osw" "$osc" "$osp" "$nsw" "$nsc" "$nsp" "$(cut -d' ' -f1 /proc/loadavg)"
done
median() { printf '%s\n' "$@" | sort -g | awk '{a[NR]=$1} END {print (NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}'; }
row() { # label unit old-values... -- new-values...
  local label=$1 unit=$2; shift 2
  local -a o=() n=(); while [[ $1 != -- ]]; do o+=("$1"); shift; done; shift; n=("$@")
  local mo mn; mo=$(median "${o[@]}"); mn=$(median "${n[@]}")
  printf '%-34s old %8s %s, new %8s %s, new/old %.3f\n' "$label" "$mo" "$unit" "$mn" "$unit" "$(echo "$mn / $mo" | bc -l)"
}
echo
echo "medians over $rounds rounds:"
row "File > Open, wall" s "${oOW[@]}" -- "${nOW[@]}"
row "File > Open, CPU (all threads)" s "${oOC[@]}" -- "${nOC[@]}"
row "File > Open, peak memory" MiB "${oOP[@]}" -- "${nOP[@]}"
row "start to answering, wall" s "${oSW[@]}" -- "${nSW[@]}"
row "start, CPU (all threads)" s "${oSC[@]}" -- "${nSC[@]}"
row "start, peak memory" MiB "${oSP[@]}" -- "${nSP[@]}"
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
