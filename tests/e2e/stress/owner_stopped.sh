#!/bin/bash
# The owner of a command line stopped with SIGSTOP: a second start with that command line does
# not wait for it forever; it ends on its own. The time it took is printed, not judged.
source "$(dirname "$0")/lib.sh" "$1"
page=$WORK/stopped.htm
make_page "$page" Stopped

open_viewer "the owner" "$page" /Title=Stopped
owner=$last_pid w=$last_window
kill -STOP "$owner"

t0=$(now_ms)
start_viewer "$page" /Title=Stopped
second=$last_pid
wait_exit "$second" 60 || fail "the second start still waits for the stopped owner after 60 s"
elapsed=$(($(now_ms) - t0))
[ "$exit_status" = 0 ] || fail "the second start ended with status $exit_status"
echo "second start against a stopped owner ended after $elapsed ms"

kill -CONT "$owner"
responds "$w" || fail "the owner does not answer after SIGCONT"
close_window "$w"
wait_exit "$owner" 30 || fail "the owner did not end when closed"
[ "$exit_status" = 0 ] || fail "the owner ended with status $exit_status"
echo "PASS: a hung owner held a second start for $elapsed ms"
