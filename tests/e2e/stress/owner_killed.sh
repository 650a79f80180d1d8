#!/bin/bash
# The owner of a command line killed with SIGKILL while it shows its page: the next start with
# that command line becomes the owner at once and publishes its own window over the stale one.
source "$(dirname "$0")/lib.sh" "$1"
page=$WORK/killed.htm
make_page "$page" Killed
cmd="$page /Title=Killed"

open_viewer "the first viewer" "$page" /Title=Killed
first=$last_pid w1=$last_window
[ "$(published_window "$cmd")" = "$w1" ] || fail "the first viewer did not publish its window"
kill -KILL "$first"
wait "$first" 2>/dev/null
[ "$(published_window "$cmd")" = "$w1" ] || fail "the stale key should still name $w1"
# The X server gives a new client the ids of the client that went; another client takes them
# first, so that the next viewer's window cannot have the dead window's id. The server frees them
# once it has seen the dead client go, which it has when the dead window is gone.
limit=$(($(now_ms) + 30000))
while xwininfo -id "$w1" >/dev/null 2>&1; do
  [ "$(now_ms)" -lt "$limit" ] || fail "the killed viewer's window stays on the server"
  sleep 0.02
done
"$PROBE" hold >"$WORK/hold.out" &
started+=($!)
until grep -q held "$WORK/hold.out" 2>/dev/null; do
  [ "$(now_ms)" -lt "$limit" ] || fail "the id holder did not connect"
  sleep 0.02
done

open_viewer "the start after the kill (it handed over?)" "$page" /Title=Killed
second=$last_pid w2=$last_window
[ "$w2" != "$w1" ] || fail "the new window has the dead window's id"
[ "$(published_window "$cmd")" = "$w2" ] ||
  fail "the key names $(published_window "$cmd"), not the new owner's $w2"
[ "$(instance_keys)" = 1 ] || fail "$(instance_keys) instance keys for one command line"

# A third start now hands over to the new owner.
start_viewer "$page" /Title=Killed
third=$last_pid
wait_exit "$third" 60 || fail "a third start did not hand over and end"
[ "$exit_status" = 0 ] || fail "the third start ended with status $exit_status"
[ -z "$(windows_of "$third")" ] || fail "the third start showed a window"

close_window "$w2"
wait_exit "$second" 30 || fail "the new owner did not end when closed"
[ "$(instance_keys)" = 0 ] || fail "the new owner left its instance key"
echo "PASS: the start after a killed owner took over its command line"
