# A virtual X screen for programs that draw windows (wine's included) and
# pictures of it.  Source this file, then:
#   x_display_start [WIDTHxHEIGHTxDEPTH]  starts Xvfb on a free display and
#                                         exports DISPLAY (X_DISPLAY_PID holds it)
#   x_screenshot FILE.png [WINDOW-ID]     the whole screen, or one window, as PNG
#   x_display_stop                        ends the Xvfb started here
# Needs the Debian packages xvfb and imagemagick (scripts/deps).

x_display_start() {
  local screen=${1:-1280x1024x24} numberFile
  numberFile=$(mktemp)
  # Xvfb picks a free display itself and writes its number once it listens.
  Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp 3>"$numberFile" >/dev/null 2>&1 &
  X_DISPLAY_PID=$!
  local tries=0
  while [[ ! -s $numberFile ]]; do
    if ! kill -0 "$X_DISPLAY_PID" 2>/dev/null || ((++tries > 100)); then
      echo "Xvfb did not start: check that the package xvfb is installed" >&2
      rm -f "$numberFile"
      X_DISPLAY_PID=
      return 1
    fi
    sleep 0.1
  done
  export DISPLAY=:$(tr -dc 0-9 <"$numberFile")
  rm -f "$numberFile"
}

x_display_stop() {
  if [[ -n ${X_DISPLAY_PID:-} ]]; then
    kill "$X_DISPLAY_PID" 2>/dev/null || true
    wait "$X_DISPLAY_PID" 2>/dev/null || true
    X_DISPLAY_PID=
  fi
}

x_screenshot() {
  local file=$1 window=${2:-root}
  import -display "$DISPLAY" -window "$window" "$file"
}
