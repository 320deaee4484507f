#!/usr/bin/env bash
# Starts Fluxa again and again on a real X desktop (Xvfb with the openbox
# window manager) and reads where each start put the window, from the X
# server, as a user would see it. Every odd start has a fresh home, and its
# window is dragged a little by its title bar; every even one reopens the
# last workspace the start before it left in the same home. Each window is
# closed with Alt+F4, as a user closes it.
#
# Usage: desktopStarts.sh FLUXA_PROGRAM [STARTS] [WIDTHxHEIGHT]
#   STARTS defaults to 20, the screen to 1920x1080.
# Prints one line per start, "N of M starts wholly on screen" and how many
# reopened starts put the window where the start before left it; exits 0
# when all did, 1 otherwise, and 77 when the desktop's packages are missing.
set -uo pipefail

if [[ ${1:-} == --help || ${1:-} == -h || $# -lt 1 ]]; then
  echo "Usage: $0 FLUXA_PROGRAM [STARTS] [WIDTHxHEIGHT]"
  [[ $# -lt 1 ]] && exit 2 || exit 0
fi
program=$(realpath "$1")
starts=${2:-20}
screen=${3:-1920x1080}
screenW=${screen%x*}
screenH=${screen#*x}

missing=()
for need in Xvfb:xvfb openbox:openbox xdotool:xdotool xwininfo:x11-utils xprop:x11-utils; do
  command -v "${need%%:*}" >/dev/null || missing+=("${need#*:}")
done
if [[ ${#missing[@]} -gt 0 ]]; then
  echo "SKIPPED: a desktop needs the Debian packages xvfb openbox xdotool x11-utils;" \
       "missing: $(printf "%s\n" "${missing[@]}" | sort -u | xargs)"
  exit 77
fi

tmp=$(mktemp -d)
xvfb=
wm=
fluxa=
cleanup() {
  for pid in $fluxa $wm $xvfb; do
    kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  done
  rm -rf "$tmp"
}
trap cleanup EXIT

# A display of our own: the server picks a free number and tells it.
Xvfb -displayfd 3 -screen 0 "${screen}x24" -nolisten tcp 3>"$tmp/display" 2>"$tmp/xvfb.log" &
xvfb=$!
for _ in $(seq 100); do
  [[ -s $tmp/display ]] && break
  sleep 0.1
done
[[ -s $tmp/display ]] || { echo "Xvfb did not start:"; cat "$tmp/xvfb.log"; exit 1; }
export DISPLAY=":$(head -n1 "$tmp/display")"

openbox --sm-disable >"$tmp/openbox.log" 2>&1 &
wm=$!
# The window manager is up once it names itself on the root window.
for _ in $(seq 100); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
  sleep 0.1
done
xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" ||
  { echo "openbox did not start:"; cat "$tmp/openbox.log"; exit 1; }

# x y width height of the window's frame (its client plus the window
# manager's borders and title bar), from the X server.
frameOf() {
  local id=$1 info x y w h extents l r t b
  info=$(xwininfo -id "$id") || return 1
  x=$(awk -F: '/Absolute upper-left X/ {print $2+0}' <<<"$info")
  y=$(awk -F: '/Absolute upper-left Y/ {print $2+0}' <<<"$info")
  w=$(awk -F: '/^ *Width/ {print $2+0}' <<<"$info")
  h=$(awk -F: '/^ *Height/ {print $2+0}' <<<"$info")
  extents=$(xprop -id "$id" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.*= *//p' | tr -d ' ')
  IFS=, read -r l r t b <<<"${extents:-0,0,0,0}"
  echo "$((x - l)) $((y - t)) $((w + l + r)) $((h + t + b))"
}

# The window's frame as it stands once it no longer moves.
settledFrame() {
  local id=$1 last= now
  for _ in $(seq 20); do
    sleep 0.5
    now=$(frameOf "$id") || return 1
    [[ $now == "$last" ]] && break
    last=$now
  done
  echo "$now"
}

# The first visible window whose title matches, polled every 0.1 s for at
# most `tries` times.
windowNamed() {
  local pattern=$1 tries=$2 id
  for _ in $(seq "$tries"); do
    id=$(xdotool search --onlyvisible --name "$pattern" 2>/dev/null | head -n1)
    [[ -n $id ]] && { echo "$id"; return 0; }
    sleep 0.1
  done
  return 1
}

# Alt+F4 on the window, then Yes (the default button) to "Are you sure you
# want to proceed with quitting?", until the program has ended.
closeWindow() {
  local id=$1 question
  xdotool windowactivate --sync "$id" key --clearmodifiers alt+F4 2>/dev/null
  for _ in $(seq 300); do
    kill -0 "$fluxa" 2>/dev/null || return 0
    if question=$(windowNamed '^Warning!$' 1); then
      xdotool windowactivate --sync "$question" key --clearmodifiers Return 2>/dev/null
    fi
    sleep 0.1
  done
}

# A drag with the mouse of the title bar of the frame at x y (width w) by
# dx dy, in small steps as a hand moves.
dragBy() {
  local x=$(($1 + $3 / 2)) y=$(($2 + 8)) dx=$4 dy=$5
  xdotool mousemove "$x" "$y" mousedown 1
  for step in 1 2 3; do
    sleep 0.2
    xdotool mousemove $((x + dx * step / 3)) $((y + dy * step / 3))
  done
  sleep 0.2
  xdotool mouseup 1
}

onScreen=0
reopened=0
whereLeft=0
left=
for k in $(seq "$starts"); do
  if ((k % 2 == 1)); then
    home=$tmp/home$k
    mkdir -p "$home"
    kind=fresh
  else
    kind=reopen
  fi
  env HOME="$home" XDG_DATA_HOME="$home/.local/share" XDG_CONFIG_HOME="$home/.config" \
    FLUXA_VERSIONCHECK=0 QT_QPA_PLATFORM=xcb \
    "$program" >"$tmp/fluxa$k.log" 2>&1 &
  fluxa=$!
  id=$(windowNamed '^Fluxa [(]v' 600)
  if [[ -z $id ]]; then
    echo "start $k ($kind): no window"
    tail -n 20 "$tmp/fluxa$k.log"
    exit 1
  fi
  read -r fx fy fw fh <<<"$(settledFrame "$id")"
  if ((fx >= 0 && fy >= 0 && fx + fw <= screenW && fy + fh <= screenH)); then
    verdict="wholly on screen"
    onScreen=$((onScreen + 1))
  else
    verdict="NOT wholly on screen"
  fi
  # A reopened workspace brings the window back where the last one was left.
  if [[ $kind == reopen ]]; then
    reopened=$((reopened + 1))
    if [[ "$fx $fy $fw $fh" == "$left" ]]; then
      whereLeft=$((whereLeft + 1))
    else
      verdict="$verdict, but left at ($left)"
    fi
  fi
  echo "start $k ($kind): frame at ($fx,$fy), $fw x $fh: $verdict"
  # The user drags a fresh start's window by its title bar before closing it.
  if [[ $kind == fresh ]]; then
    dragBy "$fx" "$fy" "$fw" -60 30
    read -r fx fy fw fh <<<"$(settledFrame "$id")"
  fi
  left="$fx $fy $fw $fh"
  closeWindow "$id"
  if kill -0 "$fluxa" 2>/dev/null; then
    echo "start $k ($kind): the window did not close on Alt+F4"
    tail -n 20 "$tmp/fluxa$k.log"
    exit 1
  fi
  wait "$fluxa"
  fluxa=
done

echo "$onScreen of $starts starts wholly on screen"
echo "$whereLeft of $reopened reopened starts where the window was left"
((onScreen == starts && whereLeft == reopened))
