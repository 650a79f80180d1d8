#!/bin/bash
# A caller's window hidden by a viewer (/Recall=<id>H) while the viewer runs: a second viewer of
# another command line leaves it hidden; once the viewer is killed (SIGKILL), the next start shows
# it again, before its own window, and the setting and keys come back as after any killed viewer.
source "$(dirname "$0")/lib.sh" "$1"
spares_off
OFF="00 00 00 00"
page=$WORK/hider.htm
make_page "$page" Hider
other=$WORK/other.htm
make_page "$other" Other 264653
mapped() { xwininfo -id "$1" 2>/dev/null | grep -q 'Map State: IsViewable'; }

"$PROBE" launcher >"$WORK/caller.id" &
caller=$!
started+=("$caller")
wait_for_file "$WORK/caller.id" 10 . "the caller's window"
C=$(cat "$WORK/caller.id")
reg_set "$SETTINGS" Security_RunScripts REG_BINARY "$OFF"

open_viewer "the viewer" "$page" /Title=Hider "/Recall=${C}H"
hider=$last_pid
! mapped "$C" || fail "the caller's window is not hidden while the viewer runs"

open_viewer "the viewer beside" "$other" /Title=Beside
beside=$last_pid wb=$last_window
! mapped "$C" || fail "a viewer beside showed the caller that a running viewer hid"
close_window "$wb"
wait_exit "$beside" 30 || fail "the viewer beside did not end"

kill -KILL "$hider"
wait "$hider" 2>/dev/null
sleep 0.5
! mapped "$C" || fail "the caller's window came back by itself"

start_viewer "$other" /Title=Next
next=$last_pid
limit=$(($(now_ms) + 20000))
until mapped "$C"; do
  [ "$(now_ms)" -lt "$limit" ] || fail "the next start did not show the caller's window again"
  sleep 0.05
done
wn=$(wait_window "$next" 60) || fail "the next viewer shows no window"
wait_caption "$wn" 60 Next || fail "the next viewer did not load its page"
close_window "$wn"
wait_exit "$next" 30 || fail "the next viewer did not end"
[ "$exit_status" = 0 ] || fail "the next viewer ended with status $exit_status"
mapped "$C" || fail "the caller's window went again with the next viewer"
kill -0 "$caller" 2>/dev/null || fail "the caller ended"
check_clean_end "$OFF" "$other"
echo "PASS: a caller hidden by a killed viewer comes back with the next start"
