#!/usr/bin/env bash
# Starts Fluxa again and again on a real X desktop (Xvfb with the openbox
# window manager) and reads where each start put the window, from the X
# server, as a user would see it. Every odd start has a fresh home, and its
# window is dragged a little by its title bar; every even one reopens the
# last workspace the start before it left in the same home. Each window is
# closed with Alt+F4, as a user closes it.
#
# Usage: desktopStarts.sh FLUXA_PROGRAM [STARTS] [WIDTHxHEIGHT] [PANEL]
#   STARTS defaults to 20, the screen to 1920x1080; PANEL is the height in
#   pixels of a panel kept free at the bottom of the screen (default 0).
# A fresh start's window, frame included, must lie in the screen's area
# left free by the panel and be centred there; its drag must move it; a
# reopened start's window must come back where it was left, moved whole
# onto that area where it was left partly off it.
# Prints one line per start and the counts of each; exits 0 when all
# starts passed, 1 otherwise, and 77 when the desktop's packages are missing.
set -uo pipefail

if [[ ${1:-} == --help || ${1:-} == -h || $# -lt 1 ]]; then
  echo "Usage: $0 FLUXA_PROGRAM [STARTS] [WIDTHxHEIGHT] [PANEL]"
  [[ $# -lt 1 ]] && exit 2 || exit 0
fi
program=$(realpath "$1")
starts=${2:-20}
screen=${3:-1920x1080}
screenW=${screen%x*}
screenH=${screen#*x}
panel=${4:-0}

source "$(dirname "$0")/desktopSession.sh"
desktopNeeds || exit 77

# The panel is the window manager's own margin at the bottom edge, which it
# leaves out of the work area as it does a panel's.
openboxConfig=()
if ((panel > 0)); then
  sed "/<margins>/,/<\/margins>/ s|<bottom>[0-9]*</bottom>|<bottom>$panel</bottom>|" \
    /etc/xdg/openbox/rc.xml >"$tmp/rc.xml"
  openboxConfig=(--config-file "$tmp/rc.xml")
fi
startDesktop "$screen" "${openboxConfig[@]}"

# The work area, the screen less the panel: x y width height, once the
# window manager has set it. (The property holds one such area per
# desktop; all are alike.)
workArea() {
  xprop -root _NET_WORKAREA 2>/dev/null | sed -n 's/.*= *//p' | tr -d ' ' | awk -F, '{print $1, $2, $3, $4}'
}
for _ in $(seq 100); do
  read -r areaX areaY areaW areaH <<<"$(workArea)"
  [[ "$areaW $areaH" == "$screenW $((screenH - panel))" ]] && break
  sleep 0.1
done
if [[ "$areaW $areaH" != "$screenW $((screenH - panel))" ]]; then
  echo "the work area is ${areaW:-?} x ${areaH:-?}, not $screenW x $((screenH - panel))"
  exit 1
fi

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

# Alt+F4 on the window, then Yes (the default button) to "Are you sure you
# want to proceed with quitting?", until the program has ended.
closeWindow() {
  local id=$1
  xdotool windowactivate --sync "$id" key --clearmodifiers alt+F4 2>/dev/null
  for _ in $(seq 300); do
    kill -0 "$fluxa" 2>/dev/null || return 0
    answerBox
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

# "x y w h" of a frame moved, and shrunk where it is larger, into the work
# area: where a reopened window whose frame was left at "x y w h" belongs.
intoArea() {
  local x=$1 y=$2 w=$3 h=$4
  ((w > areaW)) && w=$areaW
  ((h > areaH)) && h=$areaH
  ((x < areaX)) && x=$areaX
  ((y < areaY)) && y=$areaY
  ((x + w > areaX + areaW)) && x=$((areaX + areaW - w))
  ((y + h > areaY + areaH)) && y=$((areaY + areaH - h))
  echo "$x $y $w $h"
}

# Whether a frame at x y of w x h lies in the work area, centred there to a
# pixel (the free room split evenly, an odd pixel on either side).
centred() {
  local x=$1 y=$2 w=$3 h=$4
  local left=$((x - areaX)) right=$((areaX + areaW - x - w))
  local top=$((y - areaY)) bottom=$((areaY + areaH - y - h))
  ((left >= 0 && right >= 0 && top >= 0 && bottom >= 0)) &&
    ((left - right <= 1 && right - left <= 1 && top - bottom <= 1 && bottom - top <= 1))
}

onScreen=0
fresh=0
centredStarts=0
dragged=0
reopened=0
whereLeft=0
left=
dragX=-60
dragY=30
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
  if ((fx >= areaX && fy >= areaY && fx + fw <= areaX + areaW && fy + fh <= areaY + areaH)); then
    verdict="wholly on screen"
    onScreen=$((onScreen + 1))
  else
    verdict="NOT wholly on screen"
  fi
  if [[ $kind == fresh ]]; then
    fresh=$((fresh + 1))
    if centred "$fx" "$fy" "$fw" "$fh"; then
      centredStarts=$((centredStarts + 1))
    else
      verdict="$verdict, NOT centred"
    fi
  else
    # A reopened workspace brings the window back where the last one was
    # left, whole on the screen.
    reopened=$((reopened + 1))
    # shellcheck disable=SC2086
    expected=$(intoArea $left)
    if [[ "$fx $fy $fw $fh" == "$expected" ]]; then
      whereLeft=$((whereLeft + 1))
    else
      verdict="$verdict, but left at ($left), expected ($expected)"
    fi
  fi
  echo "start $k ($kind): frame at ($fx,$fy), $fw x $fh: $verdict"
  # The user drags a fresh start's window by its title bar before closing it.
  if [[ $kind == fresh ]]; then
    dragBy "$fx" "$fy" "$fw" "$dragX" "$dragY"
    read -r dx dy dw dh <<<"$(settledFrame "$id")"
    if [[ "$dx $dy $dw $dh" == "$((fx + dragX)) $((fy + dragY)) $fw $fh" ]]; then
      dragged=$((dragged + 1))
    else
      echo "start $k ($kind): the drag by ($dragX,$dragY) left the frame at ($dx,$dy), $dw x $dh"
    fi
    fx=$dx fy=$dy fw=$dw fh=$dh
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
echo "$centredStarts of $fresh fresh starts centred"
echo "$dragged of $fresh drags moved the window"
echo "$whereLeft of $reopened reopened starts where the window was left"
((onScreen == starts && centredStarts == fresh && dragged == fresh && whereLeft == reopened))
