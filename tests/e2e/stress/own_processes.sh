#!/bin/bash
# The tests' own end (lib.sh's stop_started) signals only the processes that the test started and
# that are still its children. A started process that has ended was reaped by the shell, and its
# pid may name another program's process by now: one that another test runs beside this one on a
# busy machine. Such a pid is stood for by a process that is not this shell's child.
source "$(dirname "$0")/lib.sh" "$1"
# Whether process $1, this shell's child or not, runs: a killed one not yet reaped is a zombie.
runs() {
  local state
  state=$(awk '{print $3}' "/proc/$1/stat" 2>/dev/null) && [ -n "$state" ] && [ "$state" != Z ]
}
sleep 300 &
running=$!
started+=("$running")
true &
ended=$!
started+=("$ended")
wait "$ended"
# Not a child of this shell: its parent ends at once.
(sleep 300 >/dev/null 2>&1 & echo $! >"$WORK/foreign.pid")
foreign=$(cat "$WORK/foreign.pid")
started+=("$foreign")
runs "$foreign" || fail "the stand-in for another program's process did not start"

stop_started
runs "$running" && fail "the started process that still ran was not ended"
runs "$foreign" || fail "a process that this test did not start (pid $foreign) was ended"
kill "$foreign"
echo "PASS: the test's end signals only its own running processes"
