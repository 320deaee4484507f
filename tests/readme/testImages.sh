#!/usr/bin/env bash
# Runs the README's "Test images" commands as a new user would type them at
# the repository root (`build` is the built tree, HOME a temporary folder),
# then checks that every file the section names was made.
#   testImages.sh SOURCE_DIR BUILD_DIR [HOME]
# With HOME the files stay in HOME/fluxa-test (the window walk of
# tests/app/test_readmeTestImages.cpp takes them from there).
set -euo pipefail
src=$(realpath "$1")
build=$(realpath "$2")

block=$("$(dirname "$0")/readmeBlock.sh" "$src/README.md" "Test images")
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
home=${3:-$tmp/home}
mkdir -p "$tmp/root" "$home"
ln -s "$build" "$tmp/root/build"
(cd "$tmp/root" && env HOME="$home" bash -euo pipefail -c "$block") >/dev/null

made=$home/fluxa-test
fail=0
expect() {
  [[ -s "$made/$1" ]] || { echo "missing: $1" >&2; fail=1; }
}
for k in 0001 0002 0003 0004; do
  for f in "img${k}_a.tif" "img${k}_b.tif" "img${k}_true.txt"; do expect "piv/$f"; done
  for cam in 0 1; do for f in a b; do expect "stereo/run_cam${cam}_${k}${f}.tif"; done; done
done
for f in cam0.cal cam1.cal scene.txt; do expect "stereo/$f"; done
for z in -2 0 2; do expect "target/target_z$z.tif"; expect "target/target_z${z}_dots.txt"; done
[[ $fail -eq 0 ]] && echo "testImages: the README's commands make what it names"
exit $fail
