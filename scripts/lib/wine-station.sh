# A device of isp-sim behind the COM7 of a wine prefix, for the end-to-end
# runs of the Windows programs.  Source this file after setting:
#   native     the folder of the Linux isp-sim and isp-pack
#   work       a scratch folder of the caller
#   WINEPREFIX a prefix made already
# then:
#   start_sim ARGS...        isp-sim playing a device; COM7 of the prefix leads to it
#   stop_sim                 ends it; it writes its memory to $work/mem.bin
#   same_bytes A B FROM TO   the bytes FROM .. TO-1 of both files are equal
#   fail TEXT                reports a failed check and counts it in $failures
#   wine_station_cleanup     for the caller's EXIT trap
sim_pid=
failures=0

fail() {
  echo "FAILED: $*" >&2
  failures=$((failures + 1))
}

# The run drains one byte right after its wake-up code, as the device's boot
# loader expects; the emulated device answers 30 ms later, and a program
# under wine on a busy machine can be held longer than that between the
# two.  So the device's first answer comes 150 ms later (once per start of
# the emulator, which is why each run gets an emulator of its own).
start_sim() {
  rm -f "$work/COM7"
  "$native/isp-sim" "$@" --fault delay=150@entry --link "$work/COM7" --dump "$work/mem.bin" \
    >"$work/sim.out" 2>&1 &
  sim_pid=$!
  for _ in $(seq 100); do
    grep -qs '^ready' "$work/sim.out" && break
    sleep 0.1
  done
  ln -sfn "$(readlink "$work/COM7")" "$WINEPREFIX/dosdevices/com7"
}

stop_sim() {
  kill -TERM "$sim_pid" && wait "$sim_pid" || true
  sim_pid=
}

same_bytes() {
  cmp -s <(tail -c +$(($3 + 1)) "$1" | head -c $(($4 - $3))) \
         <(tail -c +$(($3 + 1)) "$2" | head -c $(($4 - $3)))
}

wine_station_cleanup() {
  [[ -n $sim_pid ]] && kill -TERM "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null || true
  rm -f "$WINEPREFIX/dosdevices/com7"
}
