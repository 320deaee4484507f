#!/usr/bin/env bash
# Runs, as written at the repository root, the `--help` of every script the
# README names and of every script a `--help` text names in turn (the
# scripts' own and those of the helper programs in the built tree), so that
# every such name a user reads runs.
#   scriptsHelp.sh SOURCE_DIR BUILD_DIR
set -uo pipefail
src=$(realpath "$1")
build=$(realpath "$2")

# The script paths a text names: *.sh files and .ci/run.
namesIn() {
  grep -oE '([A-Za-z0-9_.-]*/)*[A-Za-z0-9_-]+\.sh\b|\.ci/run\b' | sed -E 's|^\./||' | sort -u
}

mapfile -t queue < <(namesIn <"$src/README.md")
for tool in "$build"/tools/*/; do
  program=$tool$(basename "$tool")
  [[ -x $program ]] || continue
  mapfile -t -O "${#queue[@]}" queue < <("$program" --help 2>&1 | namesIn)
done

fail=0
declare -A seen
for ((k = 0; k < ${#queue[@]}; k++)); do
  name=${queue[k]}
  [[ -n ${seen[$name]:-} ]] && continue
  seen[$name]=1
  # A name without a folder is run from the root as ./name.
  written=$name
  [[ $written == */* ]] || written=./$written
  if [[ ! -f $src/$name ]]; then
    echo "$written: no such script"
    fail=1
  elif [[ ! -x $src/$name ]]; then
    echo "$written: not executable (Permission denied as written)"
    fail=1
  elif ! grep -q -- '--help' "$src/$name"; then
    # Never run a script that does not answer --help: it would do its work.
    echo "$written: does not answer --help"
    fail=1
  elif out=$(cd "$src" && timeout 60 "$written" --help 2>&1); then
    echo "$written --help: $(head -n1 <<<"$out")"
    mapfile -t -O "${#queue[@]}" queue < <(namesIn <<<"$out")
  else
    echo "$written --help: failed ($?): $(head -n1 <<<"$out")"
    fail=1
  fi
done
[[ $fail -eq 0 ]] && echo "scriptsHelp: each script named answers --help as written"
exit $fail
