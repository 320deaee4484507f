#!/usr/bin/env bash
# Prints the first sh block under "## HEADING" of a README, as it stands.
#   readmeBlock.sh README.md "HEADING"
set -euo pipefail
block=$(awk -v h="## $2" '
  $0 == h { inside = 1; next }
  inside && /^## / { exit }
  inside && !code && /^```sh$/ { code = 1; next }
  code && /^```$/ { exit }
  code { print }' "$1")
if [[ -z "$block" ]]; then
  echo "readmeBlock: no sh block under \"## $2\" in $1" >&2
  exit 1
fi
printf '%s\n' "$block"
