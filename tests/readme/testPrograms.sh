#!/usr/bin/env bash
# The README's Tests section names every test program the build makes, and
# none that it does not, each at the path where the build puts it.
#   testPrograms.sh README BUILD_DIR PROGRAM=PATH...
set -euo pipefail
readme=$1
build=$(realpath "$2")
shift 2

section=$(awk '$0 == "## Tests" { inside = 1; next } inside && /^## / { exit } inside { print }' "$readme")
mapfile -t named < <(grep -oE '\bfluxa_[a-z]+_tests\b' <<<"$section" | sort -u)

fail=0
declare -A made
for entry in "$@"; do
  program=${entry%%=*}
  made[$program]=${entry#*=}
done
for program in "${!made[@]}"; do
  if ! printf '%s\n' "${named[@]}" | grep -qx "$program"; then
    echo "the build makes $program, which the README's Tests section does not name"
    fail=1
  fi
done
for program in "${named[@]}"; do
  if [[ -z ${made[$program]:-} ]]; then
    echo "the README's Tests section names $program, which the build does not make"
    fail=1
  fi
done
# A path the section gives to a program is the one the build uses.
while read -r written; do
  program=$(basename "$written")
  [[ -n ${made[$program]:-} ]] || continue
  if [[ $(realpath -m "$build/${written#./build/}") != "$(realpath -m "${made[$program]}")" ]]; then
    echo "the README's Tests section runs $written, but the build makes $program at ${made[$program]}"
    fail=1
  fi
done < <(grep -oE '\./build/[A-Za-z0-9_/]*fluxa_[a-z]+_tests\b' <<<"$section" | sort -u)
[[ $fail -eq 0 ]] && echo "testPrograms: the README names the ${#made[@]} test programs the build makes"
exit $fail
