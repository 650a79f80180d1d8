#!/bin/bash
# The shared state file damaged while two viewers run: cut to 0 bytes, overwritten with zeros,
# overwritten with random bytes. Neither viewer may crash (both end with status 0 when closed),
# one says once that it put the file back, and after the last one the setting is the user's off
# again, with no instance key left. Then the file of a killed viewer cut to 0: its owed restore
# is still paid.
source "$(dirname "$0")/lib.sh" "$1"
spares_off
OFF="00 00 00 00"
ON="01 00 00 00"
data=$TARNVIEW_RUNTIME_DIR/shared.data
# header, words and the table of hidden callers
record_size=288
pageA=$WORK/damaged-a.htm
pageB=$WORK/damaged-b.htm
make_page "$pageA" DamagedA
make_page "$pageB" DamagedB 264653

for damage in truncated zeros garbage; do
  reg_set "$SETTINGS" Security_RunScripts REG_BINARY "$OFF"
  open_viewer "$damage: viewer A" "$pageA" /Title=DamagedA
  a=$last_pid outA=$last_out wa=$last_window
  open_viewer "$damage: viewer B" "$pageB" /Title=DamagedB
  b=$last_pid outB=$last_out wb=$last_window
  [ "$(scripts_setting)" = "$ON" ] || fail "$damage: the setting is $(scripts_setting) while viewers run"

  case $damage in
    truncated) : >"$data" ;;
    zeros) head -c $record_size /dev/zero >"$data" ;;
    garbage) head -c $record_size /dev/urandom >"$data" ;;
  esac

  close_window "$wa"
  wait_exit "$a" 30 || fail "$damage: viewer A did not end"
  [ "$exit_status" = 0 ] || fail "$damage: viewer A ended with status $exit_status: $(cat "$outA")"
  close_window "$wb"
  wait_exit "$b" 30 || fail "$damage: viewer B did not end"
  [ "$exit_status" = 0 ] || fail "$damage: viewer B ended with status $exit_status: $(cat "$outB")"

  told=$(cat "$outA" "$outB" | grep -c -E "shared state .* put back (from its copy|as this viewer last saw it)" || true)
  [ "$told" -ge 1 ] || fail "$damage: no viewer said that the shared state was put back: $(cat "$outA" "$outB")"
  [ "$(scripts_setting)" = "$OFF" ] ||
    fail "$damage: the setting is $(scripts_setting) after the last viewer, was $OFF"
  [ "$(instance_keys)" = 0 ] || fail "$damage: keys left: $("$REG" list "$INSTANCES")"
  [ "$(stat -c %s "$data")" = "$record_size" ] || fail "$damage: the shared state was not put back"
  note "$damage: both viewers ended with 0, the setting back at $OFF, said $told times"
done
# A viewer killed while it holds the setting on leaves its restore owed; the file then cut to 0
# bytes: the next viewer finds the record in the copy, gives the user's off back and ends with it.
reg_set "$SETTINGS" Security_RunScripts REG_BINARY "$OFF"
open_viewer "killed: viewer A" "$pageA" /Title=DamagedA
a=$last_pid
kill -KILL "$a"
wait "$a" 2>/dev/null
: >"$data"
open_viewer "killed: viewer B" "$pageB" /Title=DamagedB
b=$last_pid outB=$last_out wb=$last_window
close_window "$wb"
wait_exit "$b" 30 || fail "killed: viewer B did not end"
[ "$exit_status" = 0 ] || fail "killed: viewer B ended with status $exit_status: $(cat "$outB")"
grep -q "put back from its copy" "$outB" || fail "killed: viewer B did not say where the record came from: $(cat "$outB")"
[ "$(scripts_setting)" = "$OFF" ] ||
  fail "killed, then cut to 0: the setting is $(scripts_setting) after the next viewer, was $OFF"
note "killed, then cut to 0: the next viewer gave $OFF back"
check_clean_end "$OFF" "$pageA"
echo "PASS: a damaged shared state file faults no viewer and loses no setting"
