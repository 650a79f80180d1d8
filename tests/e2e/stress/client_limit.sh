#!/bin/bash
# The X server at its client limit (Xvfb -maxclients 64, filled by stress_xprobe):
#   - one viewer with one free client slot, then with two: it ends with status 1 and its one
#     line, no crash, no window, the setting and the registry as they were;
#   - a storm of 24 starts of 6 command lines into 14 free slots: no start dies by a signal,
#     no command line has a second window, and once the windows are closed the setting is the
#     user's and no instance key is left.
source "$(dirname "$0")/lib.sh" "$1"
spares_off
OFF="00 00 00 00"
page=$WORK/limit.htm
make_page "$page" Limit

start_own_xvfb -maxclients 64 -screen 0 1024x768x24
# No window manager: it would take a slot, and nothing here needs one.
export DISPLAY=$own_display

# Takes every client slot but $1; the filler's pid goes to $filler.
fill() {
  "$PROBE" fill "$1" >"$WORK/fill.out" 2>/dev/null &
  filler=$!
  started+=("$filler")
  wait_for_file "$WORK/fill.out" 15 held "the filling of the X server's slots"
}
unfill() {
  kill "$filler"
  wait "$filler" 2>/dev/null
}

for free in 1 2; do
  reg_set "$SETTINGS" Security_RunScripts REG_BINARY "$OFF"
  fill "$free"
  start_viewer "$page" /Title=Limit
  v=$last_pid
  wait_exit "$v" 60 || fail "$free free: the viewer did not end"
  said=$(grep -c "takes no more clients" "$last_out" || true)
  [ "$exit_status" = 1 ] && [ "$said" = 1 ] ||
    fail "$free free: status $exit_status, output: $(cat "$last_out")"
  unfill
  [ "$(scripts_setting)" = "$OFF" ] || fail "$free free: the setting is $(scripts_setting)"
  [ "$(instance_keys)" = 0 ] || fail "$free free: keys left: $("$REG" list "$INSTANCES")"
  note "$free free slots: status 1, one line, nothing left"
done

reg_set "$SETTINGS" Security_RunScripts REG_BINARY "$OFF"
fill 14
pids=()
for i in $(seq 0 23); do
  start_viewer "$page" "/Title=Storm$((i % 6))"
  pids+=("$last_pid")
done
# Each start either ends or shows its window; then each line's windows are counted.
limit=$(($(now_ms) + 120000))
for p in "${pids[@]}"; do
  until ! kill -0 "$p" 2>/dev/null || [ -n "$(windows_of "$p")" ]; do
    [ "$(now_ms)" -lt "$limit" ] || fail "start $p neither ended nor showed a window"
    sleep 0.1
  done
done
sleep 1
declare -A shown=()
windows=()
for i in "${!pids[@]}"; do
  w=$(windows_of "${pids[$i]}" | head -n1)
  [ -n "$w" ] || continue
  windows+=("$w")
  shown[$((i % 6))]=$((${shown[$((i % 6))]:-0} + 1))
done
for line in "${!shown[@]}"; do
  [ "${shown[$line]}" -le 1 ] || fail "command line $line has ${shown[$line]} windows"
done
for w in "${windows[@]}"; do close_window "$w"; done
crashed=0 ended1=0
for p in "${pids[@]}"; do
  wait_exit "$p" 60 || fail "viewer $p did not end"
  [ "$exit_status" -lt 128 ] || crashed=$((crashed + 1))
  [ "$exit_status" = 1 ] && ended1=$((ended1 + 1))
done
unfill
note "storm: ${#windows[@]} windows for 6 command lines, $ended1 starts ended at the limit, $crashed died by a signal"
[ "$crashed" = 0 ] || fail "$crashed starts died by a signal"
[ "$(scripts_setting)" = "$OFF" ] || fail "after the storm the setting is $(scripts_setting)"
[ "$(instance_keys)" = 0 ] || fail "after the storm keys are left: $("$REG" list "$INSTANCES")"
echo "PASS: at the X server's client limit a start ends with one line and leaves nothing"
