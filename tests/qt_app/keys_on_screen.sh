#!/usr/bin/env bash
# The Qt window on a virtual X screen, driven by real key events against the
# device emulator: Ctrl+P shows the port dialog (its time to show printed);
# Ctrl+P then at once "7" and Enter programs on COM7; the question
# "Continue ?" stands clear of the log (a picture of the screen is kept);
# the window carries an icon.
#   tests/qt_app/keys_on_screen.sh BIN-DIR [OUT-DIR]
# Needs xvfb, xdotool and imagemagick (scripts/deps).
set -euo pipefail
bin=$(cd "$1" && pwd)
out=${2:-$(mktemp -d)}
mkdir -p "$out"
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../scripts/lib/x-screenshot.sh"

work=$(mktemp -d /tmp/isp-keys-XXXXXX)
sim=
isp=
cleanup() {
  [[ -n $isp ]] && kill "$isp" 2>/dev/null || true
  [[ -n $sim ]] && kill "$sim" 2>/dev/null || true
  x_display_stop
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  [[ -n ${DISPLAY:-} ]] && x_screenshot "$out/failure.png" 2>/dev/null &&
    echo "  picture of the screen: $out/failure.png" >&2
  [[ -f $work/isp.out ]] && sed 's/^/  isp: /' "$work/isp.out" >&2
  exit 1
}

# Waits up to $2 tenths of a second for the command $1 to succeed.
await() {
  local tries=0
  until eval "$1"; do
    ((++tries > $2)) && return 1
    sleep 0.1
  done
}

# A delivery for device 13 (56K) and a device that holds an older version,
# so the run shows both versions and asks "Continue ?".
mkdir -m 700 "$work/ports"
"$bin/isp-pack" sample -o "$work/new.bin" 57344 --header 3 --device 13 --version 1.06 \
  --date 2011-01-01 --seed 2 >/dev/null
"$bin/isp-pack" sample -o "$work/old.bin" 57344 --header 3 --device 13 --version 1.05 \
  --date 2010-01-01 --seed 1 >/dev/null
"$bin/isp-pack" create -o "$work/delivery" --exe "$bin/isp" "$work/new.bin" >/dev/null
"$bin/isp-sim" --device 13 --kind 56K --link "$work/ports/COM7" --memory "$work/old.bin" \
  --dump "$work/memory.bin" >"$work/sim.out" 2>&1 &
sim=$!
await "grep -q '^ready' '$work/sim.out'" 50 || fail "isp-sim did not start"
# Two more ports that do not open, listed before and after COM7.
ln -s /nonexistent/tty "$work/ports/COM3"
ln -s /nonexistent/tty "$work/ports/COM12"

x_display_start 1280x1024x24
unset QT_QPA_PLATFORM
ISP_PORT_DIR="$work/ports" ISP_LOGIND_BUS=unix:path=/nonexistent/bus \
  "$work/delivery" >"$work/isp.out" 2>&1 &
isp=$!
await "xdotool search --onlyvisible --name '^ISP' >/dev/null 2>&1" 100 || fail "no window"
window=$(xdotool search --onlyvisible --name '^ISP' | head -1)
xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus --sync "$window"

# The window icon.
icon=$(xprop -id "$window" _NET_WM_ICON | grep -o 'Icon ([0-9]* x [0-9]*)' | head -1) ||
  fail "the window carries no icon"
echo "window icon: $icon"

# 1. Ctrl+P: the time until the port dialog shows.  ESC cancels it.
start=$(date +%s%N)
xdotool key ctrl+p
await "xdotool search --onlyvisible --name '^Choose port$' >/dev/null 2>&1" 100 ||
  fail "no port dialog"
shown=$(date +%s%N)
echo "port dialog shown $(((shown - start) / 1000000)) ms after Ctrl+P"
dialog=$(xdotool search --onlyvisible --name '^Choose port$' | head -1)
sleep 1
x_screenshot "$out/port-dialog.png"
xdotool key Escape
await "! xdotool search --onlyvisible --name '^Choose port$' >/dev/null 2>&1" 50 ||
  fail "ESC did not close the port dialog"

# 2. Ctrl+P, then at once 7 and Enter: the run on COM7 reaches "Continue ?".
sleep 0.5
# (Keys typed before the dialog shows are kept for it: MainWindowTest and
# PortDialogTest check that without a screen.  On a bare X server without a
# window manager, a key sent in the very moment the dialog takes the
# keyboard focus can reach no window at all, hence a few milliseconds.)
xdotool key --delay 5 ctrl+p 7 Return
# The question box is the second window whose title starts with ISP.
boxes() { xdotool search --onlyvisible --name '^ISP' 2>/dev/null | grep -vx "$window"; }
await "boxes >/dev/null" 300 || fail "no question after Ctrl+P 7 Enter"
box=$(boxes | head -1)
sleep 0.5
x_screenshot "$out/continue.png"
echo "picture of the question: $out/continue.png"
eval "$(xdotool getwindowgeometry --shell "$window")"
windowTop=$Y windowLeft=$X
eval "$(xdotool getwindowgeometry --shell "$box")"
# The log's lines are at 52 .. 260 of the window: the box stands above or below.
if ((Y + HEIGHT > windowTop + 52 && Y < windowTop + 260)); then
  fail "the question box ($X,$Y ${WIDTH}x$HEIGHT) covers the log (window at $windowLeft,$windowTop)"
fi
echo "question box at $X,$Y (${WIDTH} x $HEIGHT), window at $windowLeft,$windowTop"

# 3. ESC answers No: the device keeps its old program and the run ends.
xdotool key Escape
await "! boxes >/dev/null" 50 || fail "ESC did not close the question"
await "grep -q 'Program version in file' '$work/isp.out'" 50 || fail "the run did not go on"
grep -q 'Erasing' "$work/isp.out" && fail "the device was erased although ESC answered No"
echo "ESC at \"Continue ?\": No, the device was not written"

# 4. Once more, answering Yes with Enter: the device is programmed on COM7
#    (the port stays chosen after a run that reached ISP mode).
sleep 0.5
xdotool key ctrl+p
await "boxes >/dev/null" 300 || fail "no question on the second run"
sleep 0.3
xdotool key Return
# The line after "Verifying" is written out once the run's last line began.
await "grep -A1 '^Verifying .*ok$' '$work/isp.out' | grep -q '^Restarting .*ok$'" 600 ||
  fail "not programmed"
kill -TERM "$sim" && wait "$sim" || true
sim=
cmp -s <(head -c 57344 "$work/memory.bin") "$work/new.bin" ||
  fail "the device's memory differs from the program"
echo "programmed on COM7: the device's memory equals the program"

