#!/bin/bash
# A launcher starts the same page twice (a double click): the second start hands over to the
# first viewer, and the launcher's window, hidden while the viewer is open, must still be there;
# cancelling the viewer with Escape brings it back.
source "$(dirname "$0")/lib.sh" "$1"
page=$WORK/launcher.htm
make_page "$page" Twice

"$PROBE" launcher >"$WORK/launcher.id" &
launcher=$!
started+=("$launcher")
limit=$(($(now_ms) + 10000))
until [ -s "$WORK/launcher.id" ]; do
  [ "$(now_ms)" -lt "$limit" ] || fail "the launcher's window did not appear"
  sleep 0.05
done
L=$(cat "$WORK/launcher.id")
mapped() { xwininfo -id "$1" 2>/dev/null | grep -q 'Map State: IsViewable'; }

open_viewer "the viewer" "$page" /Title=Twice "/Recall=${L}H"
owner=$last_pid w=$last_window
! mapped "$L" || fail "the launcher's window is not hidden while the viewer is open"

start_viewer "$page" /Title=Twice "/Recall=${L}H"
second=$last_pid
wait_exit "$second" 60 || fail "the second start did not hand over and end"
[ "$exit_status" = 0 ] || fail "the second start ended with status $exit_status"
sleep 1
kill -0 "$launcher" 2>/dev/null || fail "the second start closed the launcher while the viewer still runs"

xdotool windowactivate --sync "$w" key --clearmodifiers Escape
wait_exit "$owner" 30 || fail "Escape did not end the viewer"
limit=$(($(now_ms) + 10000))
until mapped "$L"; do
  [ "$(now_ms)" -lt "$limit" ] || fail "the launcher's window did not come back after Escape"
  sleep 0.1
done
echo "PASS: a second start left the launcher alone, and Escape brought it back"
