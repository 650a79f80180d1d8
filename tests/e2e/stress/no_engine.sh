#!/bin/bash
# No web engine: both class ids name libraries that do not exist. The viewer says so in a
# message box, its window stays open, and Escape still ends it.
source "$(dirname "$0")/lib.sh" "$1"
page=$WORK/noengine.htm
make_page "$page" NoEngine
for id in '{8856F961-340A-11D0-A96B-00C04FD705A2}' '{EAB22AC3-30C1-11CF-A7EB-0000C05BAE0B}'; do
  reg_set "HKLM\\Software\\Classes\\CLSID\\$id\\InprocServer32" "" REG_SZ \
    "libtarnview-no-such-engine-$RANDOM.so.0" || fail "cannot register the class id"
done

start_viewer "$page" /Title=NoEngine
pid=$last_pid
# The viewer's window and the message box: two mapped windows of the process.
limit=$(($(now_ms) + 60000))
while [ "$(windows_of "$pid" | wc -l)" -lt 2 ]; do
  [ "$(now_ms)" -lt "$limit" ] || fail "no message box (windows: $(windows_of "$pid" | wc -l))"
  kill -0 "$pid" 2>/dev/null || fail "the viewer ended without an engine"
  sleep 0.1
done
main=
box=
for w in $(windows_of "$pid"); do
  if [ "$(xdotool getwindowname "$w")" = "<No document>" ]; then main=$w; else box=$w; fi
done
[ -n "$main" ] && [ -n "$box" ] || fail "cannot tell the viewer's window from the message box"
xprop -id "$box" WM_TRANSIENT_FOR | grep -q "$(printf '0x%x' "$main")" ||
  note "the message box is not marked transient for the viewer's window"

# Dismiss the box; the viewer's window stays.
xdotool windowactivate --sync "$box" key --clearmodifiers Return
limit=$(($(now_ms) + 20000))
while windows_of "$pid" | grep -qx "$box"; do
  [ "$(now_ms)" -lt "$limit" ] || fail "the message box does not close on Return"
  sleep 0.1
done
kill -0 "$pid" 2>/dev/null || fail "the viewer ended when its message box was closed"
windows_of "$pid" | grep -qx "$main" || fail "the viewer's window went with the message box"

# Escape in the viewer's window ends it (a box shown again by a later resize is closed first).
limit=$(($(now_ms) + 30000))
while kill -0 "$pid" 2>/dev/null; do
  [ "$(now_ms)" -lt "$limit" ] || fail "Escape does not end the viewer without an engine"
  for w in $(windows_of "$pid"); do
    [ "$w" = "$main" ] || xdotool windowactivate --sync "$w" key --clearmodifiers Return 2>/dev/null
  done
  xdotool windowactivate --sync "$main" key --clearmodifiers Escape 2>/dev/null
  sleep 0.5
done
wait_exit "$pid" 5
[ "$exit_status" = 0 ] || fail "the viewer ended with status $exit_status"
echo "PASS: message box without an engine, window kept, Escape ends it"
