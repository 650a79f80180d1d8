#!/bin/bash
# A command line too long for a registry key name: the first viewer can publish no window, so a
# second start with the same command line finds none and opens a window of its own. Both end
# cleanly and leave no key behind.
source "$(dirname "$0")/lib.sh" "$1"
page=$WORK/long.htm
make_page "$page" Long
title=$(printf 'L%.0s' $(seq 1 300))

start_viewer "$page" "/Title=$title"
first=$last_pid
w1=$(wait_window "$first" 60) || fail "the first viewer shows no window"
wait_caption "$w1" 60 "$title" || fail "the first viewer did not load its page"
[ "$(instance_keys)" = 0 ] || fail "a key was made for a name longer than a key may be"

start_viewer "$page" "/Title=$title"
second=$last_pid
w2=$(wait_window "$second" 60) || fail "the second start found a window to hand over to"
[ "$w2" != "$w1" ] || fail "both starts report the same window"
responds "$w1" && responds "$w2" || fail "the viewers do not answer"

close_window "$w2"
close_window "$w1"
for p in "$first" "$second"; do
  wait_exit "$p" 30 || fail "viewer $p did not end when closed"
  [ "$exit_status" = 0 ] || fail "viewer $p ended with status $exit_status"
done
[ "$(instance_keys)" = 0 ] || fail "instance keys left behind"
echo "PASS: a command line too long for a key gives each start its own window"
