#!/bin/bash
# The owner of a command line closing while the same command line starts again, RUNS times
# (default 50) with delays from 0 to 50 ms between the owner's close and the new start (every
# other run the start comes first). Each new start must end handed over to the owner, or be the
# registered owner itself: its window named by the instance key, and a third start handing over
# to it. Counts starts that end unregistered and starts that open a second window; both must be 0.
source "$(dirname "$0")/lib.sh" "$1"
runs=${2:-50}
page=$WORK/race.htm
make_page "$page" Race
cmd="$page /Title=Race"

# Starts a viewer for the command line and waits until its window is registered.
open_owner() {
  start_viewer "$page" /Title=Race
  owner=$last_pid
  ow=$(wait_window "$owner" 60) || fail "the owner shows no window"
  wait_registered "$ow" || fail "the owner's window $ow is not registered: $(published_window "$cmd")"
}
wait_registered() {
  local limit=$(($(now_ms) + 10000))
  until [ "$(published_window "$cmd")" = "$1" ]; do
    [ "$(now_ms)" -lt "$limit" ] || return 1
    sleep 0.02
  done
}
pause_ms() { sleep "$(printf '0.%03d' "$1")"; }

unregistered=0 second=0 handed=0 took=0
open_owner
for ((i = 0; i < runs; i++)); do
  delay=$((i * 50 / (runs > 1 ? runs - 1 : 1)))
  if ((i % 2 == 0)); then
    close_window "$ow"
    pause_ms "$delay"
    start_viewer "$page" /Title=Race
  else
    start_viewer "$page" /Title=Race
    pause_ms "$delay"
    close_window "$ow"
  fi
  b=$last_pid
  # Either it ends (handed over) or it shows a window.
  limit=$(($(now_ms) + 60000))
  wb=
  while child_runs "$b"; do
    wb=$(windows_of "$b" | head -n1)
    [ -n "$wb" ] && break
    [ "$(now_ms)" -lt "$limit" ] || fail "run $i: the new start neither ended nor showed a window"
    sleep 0.02
  done
  if [ -n "$wb" ] && xwininfo -id "$ow" >/dev/null 2>&1 && kill -0 "$owner" 2>/dev/null; then
    # Its window may still be going: only a window that stays mapped beside it counts.
    [ "$(xwininfo -id "$ow" 2>/dev/null | grep -c IsViewable)" = 1 ] && second=$((second + 1))
  fi
  wait_exit "$owner" 30 || fail "run $i: the closed owner did not end"
  [ "$exit_status" = 0 ] || fail "run $i: the closed owner ended with status $exit_status"
  if [ -z "$wb" ]; then
    wait_exit "$b" 30 || fail "run $i: the new start did not end"
    [ "$exit_status" = 0 ] || fail "run $i: the new start ended with status $exit_status"
    handed=$((handed + 1))
    open_owner
    continue
  fi
  took=$((took + 1))
  owner=$b ow=$wb
  if ! wait_registered "$ow"; then
    unregistered=$((unregistered + 1))
    note "run $i (delay $delay ms): the new owner's window $ow is not registered (key: $(published_window "$cmd"))"
    close_window "$ow"
    wait_exit "$owner" 30
    open_owner
    continue
  fi
  start_viewer "$page" /Title=Race
  c=$last_pid
  wait_exit "$c" 60 || {
    second=$((second + 1))
    note "run $i (delay $delay ms): a third start did not hand over to the new owner"
    wc=$(windows_of "$c" | head -n1)
    [ -n "$wc" ] && close_window "$wc"
    wait_exit "$c" 30
  }
done
close_window "$ow"
wait_exit "$owner" 30 || fail "the last owner did not end"
note "$runs runs: $handed handed over to the closing owner, $took became the registered owner, $unregistered unregistered, $second second windows"
[ "$unregistered" = 0 ] || fail "$unregistered starts ended unregistered"
[ "$second" = 0 ] || fail "$second starts opened a second window"
check_clean_end "$(scripts_setting)" "$page"
echo "PASS: $runs closing-owner races, every start handed over or registered"
