#!/usr/bin/env bash
# Runs the commands of a README section as a new user would type them at the
# repository root, then checks what the section says they make.
#   firstPiv.sh SOURCE_DIR BUILD_DIR "HEADING"
# The commands run in a temporary copy of the root's shape: `build` is the
# built tree and `./build.sh` stands in for the real one (the tree is built
# already; `run` starts the program offscreen and quits once its window is
# shown). HOME is a temporary folder, so `~` is not the user's.
set -euo pipefail
src=$(realpath "$1")
build=$(realpath "$2")
heading=$3

block=$("$(dirname "$0")/readmeBlock.sh" "$src/README.md" "$heading")

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
root=$tmp/root
mkdir -p "$root" "$tmp/home"
ln -s "$build" "$root/build"
cat >"$root/build.sh" <<STUB
#!/usr/bin/env bash
set -euo pipefail
cmd=\${1:-run}
shift || true
# Only what the real build.sh offers.
grep -qE "^  \$cmd\\)" "$src/build.sh" || { echo "build.sh has no command \$cmd" >&2; exit 2; }
case "\$cmd" in
  build) ;;
  run)
    out=\$(QT_QPA_PLATFORM=offscreen FLUXA_QUIT_WHEN_SHOWN=1 timeout 60 "$build/app/fluxa" "\$@" 2>&1) ||
      { echo "\$out"; echo "fluxa did not quit cleanly" >&2; exit 1; }
    grep -q "Welcome to Fluxa!" <<<"\$out" && grep -q "Fluxa closed." <<<"\$out" ||
      { echo "\$out"; echo "fluxa did not show its window and quit" >&2; exit 1; }
    echo "fluxa: window shown, quit" ;;
  *) echo "build.sh \$cmd is not run here" >&2; exit 2 ;;
esac
STUB
chmod +x "$root/build.sh"

echo "--- the README's commands:"
echo "$block"
echo "---"
(cd "$root" && env HOME="$tmp/home" XDG_DATA_HOME="$tmp/home/.local/share" XDG_CONFIG_HOME="$tmp/home/.config" \
   FLUXA_VERSIONCHECK=0 bash -euo pipefail -c "$block")

# What the section says: eight 16-bit pairs named img0001_a.tif ... with
# their true displacement, every particle moved by (3.3, -1.7) px.
images=$tmp/home/fluxa-first/images
fail=0
for k in 1 2 3 4 5 6 7 8; do
  p=$images/img$(printf %04d "$k")
  for f in "${p}_a.tif" "${p}_b.tif" "${p}_true.txt"; do
    [[ -s "$f" ]] || { echo "missing: ${f#"$tmp"/}" >&2; fail=1; }
  done
  # 256 x 256 pixels of two bytes each at least (uncompressed 16-bit).
  if [[ -s "${p}_a.tif" && $(stat -c %s "${p}_a.tif") -lt $((256 * 256 * 2)) ]]; then
    echo "not 16-bit: ${p}_a.tif" >&2
    fail=1
  fi
  if [[ -s "${p}_true.txt" ]] &&
     ! awk '!/^#/ { n++; if ($3 != 3.3 || $4 != -1.7) bad++ } END { exit !(n > 0 && bad == 0) }' "${p}_true.txt"; then
    echo "not a uniform (3.3, -1.7) px displacement: ${p}_true.txt" >&2
    fail=1
  fi
done
extra=$(find "$images" -type f | wc -l)
[[ $extra -eq 24 ]] || { echo "the folder holds $extra files, not 24" >&2; fail=1; }
[[ $fail -eq 0 ]] && echo "firstPiv: the README's commands work as written"
exit $fail
