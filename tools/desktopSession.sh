# A real X desktop of its own for a script that drives Fluxa as a user does:
# Xvfb with the openbox window manager. Sourced, not run:
#
#   source tools/desktopSession.sh
#   desktopNeeds || exit 77     # names the missing Debian packages
#   startDesktop 1920x1080 [openbox options...]
#
# Sets DISPLAY; `tmp` is a folder of the session's own and `fluxa` the pid of
# the program a script started: both are cleaned up at exit, with the server
# and the window manager.

tmp=$(mktemp -d)
xvfb=
wm=
fluxa=
cleanupDesktop() {
  for pid in $fluxa $wm $xvfb; do
    kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  done
  rm -rf "$tmp"
}
trap cleanupDesktop EXIT

# False, naming the packages, when a program the desktop needs is missing.
desktopNeeds() {
  local missing=() need
  for need in Xvfb:xvfb openbox:openbox xdotool:xdotool xwininfo:x11-utils xprop:x11-utils "$@"; do
    command -v "${need%%:*}" >/dev/null || missing+=("${need#*:}")
  done
  [[ ${#missing[@]} -eq 0 ]] && return 0
  echo "SKIPPED: a desktop needs the Debian packages xvfb openbox xdotool x11-utils;" \
       "missing: $(printf "%s\n" "${missing[@]}" | sort -u | xargs)"
  return 1
}

# Starts the server on a screen of WIDTHxHEIGHT and the window manager with
# the options given; exits 1, saying why, when either does not come up.
startDesktop() {
  local screen=$1
  shift
  # A display of our own: the server picks a free number and tells it.
  Xvfb -displayfd 3 -screen 0 "${screen}x24" -nolisten tcp 3>"$tmp/display" 2>"$tmp/xvfb.log" &
  xvfb=$!
  for _ in $(seq 100); do
    [[ -s $tmp/display ]] && break
    sleep 0.1
  done
  [[ -s $tmp/display ]] || { echo "Xvfb did not start:"; cat "$tmp/xvfb.log"; exit 1; }
  export DISPLAY=":$(head -n1 "$tmp/display")"
  # The number is told as the server listens; under a heavy load a first
  # client can still be turned away, so the server is asked until it answers.
  for _ in $(seq 100); do
    xprop -root >/dev/null 2>&1 && break
    sleep 0.1
  done
  # The window manager is up once it names itself on the root window; one
  # that could not reach the server is started again.
  for _ in $(seq 3); do
    openbox --sm-disable "$@" >"$tmp/openbox.log" 2>&1 &
    wm=$!
    for _ in $(seq 100); do
      xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break 2
      kill -0 "$wm" 2>/dev/null || break
      sleep 0.1
    done
  done
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" ||
    { echo "openbox did not start:"; cat "$tmp/openbox.log"; exit 1; }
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

# Return (the default button) on a "Warning!" box, when one is shown; false
# when none is.
answerBox() {
  local box
  box=$(windowNamed '^Warning!$' 1) || return 1
  xdotool windowactivate --sync "$box" key --clearmodifiers Return 2>/dev/null
  return 0
}
