#!/usr/bin/env bash
# Starts the real program again and again, as a user does, on what a user
# leaves in the home: each workspace of the corpus as the last workspace,
# beside a custom process type saved through the Process tab, and beside a
# type list naming a type whose file is gone. Every start must come up and
# quit by itself (FLUXA_QUIT_WHEN_SHOWN=1; each box it shows is answered with
# its default, as a user answers it) and keep the workspace (no ".bak" set
# aside); each home is started twice, the second start on what the first
# one's quit wrote.
#
# Usage: startMatrix.sh FLUXA_PROGRAM CUSTOMTYPE_PROGRAM CORPUS_FOLDER [SECONDS]
#   SECONDS bounds each start (default 120).
# Prints one line per start; exits 0 when every start passed, 1 at the first
# that did not, and 77 when the desktop's packages are missing.
set -uo pipefail

usage="Usage: $0 FLUXA_PROGRAM CUSTOMTYPE_PROGRAM CORPUS_FOLDER [SECONDS]"
[[ ${1:-} == --help || ${1:-} == -h ]] && { echo "$usage"; exit 0; }
[[ $# -lt 3 ]] && { echo "$usage" >&2; exit 2; }
program=$(realpath "$1")
customtype=$(realpath "$2")
corpus=$(realpath "$3")
bound=${4:-120}
# The folder the corpus writer saved in: its files name it.
writtenIn=/tmp/fluxa-corpus-root/

source "$(dirname "$0")/desktopSession.sh"
desktopNeeds || exit 77
startDesktop 1280x1024

# A home whose last workspace is `workspace`, moved with its writer's
# folder: the folder the files name becomes the home's copy.
homeWith() {
  local home=$1 workspace=$2 writer
  writer=$(dirname "$workspace")
  mkdir -p "$home/.local/share/Fluxa" "$home/corpus"
  cp -r "$writer/." "$home/corpus/"
  find "$home/corpus" -name '*.fluxa*' -type f -exec sed -i "s|$writtenIn|$home/corpus/|g" {} +
  cp "$home/corpus/$(basename "$workspace")" "$home/.local/share/Fluxa/lastWorkSpace.fluxa_wksp"
}

# One start in `home`, its boxes answered; false, saying why, unless it
# ended by itself with its workspace kept.
startOnce() {
  local home=$1 what=$2 log=$3 begun=$SECONDS boxes=0
  env HOME="$home" XDG_DATA_HOME="$home/.local/share" XDG_CONFIG_HOME="$home/.config" \
    FLUXA_VERSIONCHECK=0 FLUXA_QUIT_WHEN_SHOWN=1 QT_QPA_PLATFORM=xcb \
    "$program" >"$log" 2>&1 &
  fluxa=$!
  while kill -0 "$fluxa" 2>/dev/null && ((SECONDS - begun < bound)); do
    answerBox && boxes=$((boxes + 1))
    sleep 0.2
  done
  if kill -0 "$fluxa" 2>/dev/null; then
    echo "$what: still running after $bound s"
    kill -9 "$fluxa"
    wait "$fluxa" 2>/dev/null
    fluxa=
    tail -n 15 "$log"
    return 1
  fi
  wait "$fluxa"
  local code=$?
  fluxa=
  if ((code != 0)) || ! grep -q "Fluxa closed." "$log"; then
    echo "$what: ended with code $code"
    tail -n 15 "$log"
    return 1
  fi
  if compgen -G "$home/.local/share/Fluxa/lastWorkSpace.fluxa_wksp*.bak" >/dev/null; then
    echo "$what: the last workspace was set aside"
    tail -n 15 "$log"
    return 1
  fi
  echo "$what: started and quit by itself in $((SECONDS - begun)) s ($boxes boxes answered)"
}

passed=0
n=0
for workspace in "$corpus"/*/*.fluxa_wksp; do
  for beside in "a saved custom type" "a list naming a gone type"; do
    n=$((n + 1))
    home=$tmp/home$n
    homeWith "$home" "$workspace"
    if [[ $beside == "a saved custom type" ]]; then
      XDG_DATA_HOME="$home/.local/share" HOME="$home" "$customtype" "saved type" >"$tmp/customtype$n.log" 2>&1 ||
        { echo "customtype failed:"; cat "$tmp/customtype$n.log"; exit 1; }
    else
      mkdir -p "$home/.local/share/Fluxa/pro"
      printf 'gone type\n' >"$home/.local/share/Fluxa/pro/pro_list.txt"
    fi
    for start in 1 2; do
      what="${workspace#"$corpus"/} beside $beside, start $start"
      startOnce "$home" "$what" "$tmp/fluxa$n.$start.log" || exit 1
      passed=$((passed + 1))
    done
  done
done
echo "$passed starts of $((2 * n)) came up and quit by themselves"
