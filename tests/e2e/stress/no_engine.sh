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

# The viewer's window keeps the template's caption, as no page ever loads; any other mapped
# window of the process is the message box.
main_window() {
  local w
  for w in $(windows_of "$pid"); do
    [ "$(xdotool getwindowname "$w" 2>/dev/null)" = "<No document>" ] && echo "$w"
  done
}
boxes() {
  local w
  for w in $(windows_of "$pid"); do
    [ "$(xdotool getwindowname "$w" 2>/dev/null)" = "<No document>" ] || echo "$w"
  done
}

limit=$(($(now_ms) + 60000))
until [ -n "$(boxes)" ]; do
  [ "$(now_ms)" -lt "$limit" ] || fail "no message box without an engine"
  kill -0 "$pid" 2>/dev/null || fail "the viewer ended without an engine"
  sleep 0.1
done
box=$(boxes | head -n1)
note "message box $box: $(xdotool getwindowname "$box")"

# Dismissing the box (again, should a later resize show it once more) leaves the viewer's window
# open.
limit=$(($(now_ms) + 60000))
dismissed=0
while [ -n "$(boxes)" ] || [ -z "$(main_window)" ]; do
  [ "$(now_ms)" -lt "$limit" ] || fail "the viewer's window is not open after its message box"
  kill -0 "$pid" 2>/dev/null || fail "the viewer ended when its message box was closed"
  for w in $(boxes); do
    xdotool windowactivate --sync "$w" key --clearmodifiers Return 2>/dev/null
    dismissed=$((dismissed + 1))
  done
  sleep 0.3
done
main=$(main_window)
sleep 1
kill -0 "$pid" 2>/dev/null || fail "the viewer ended after its message box"
windows_of "$pid" | grep -qx "$main" || fail "the viewer's window closed by itself"

# Escape in the viewer's window ends it.
limit=$(($(now_ms) + 30000))
while kill -0 "$pid" 2>/dev/null; do
  [ "$(now_ms)" -lt "$limit" ] || fail "Escape does not end the viewer without an engine"
  for w in $(boxes); do xdotool windowactivate --sync "$w" key --clearmodifiers Return 2>/dev/null; done
  xdotool windowactivate --sync "$main" key --clearmodifiers Escape 2>/dev/null
  sleep 0.5
done
wait_exit "$pid" 5
[ "$exit_status" = 0 ] || fail "the viewer ended with status $exit_status"
echo "PASS: message box without an engine (dismissed $dismissed times), window kept, Escape ends it"
