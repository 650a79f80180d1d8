#!/bin/bash
# Command lines too long for a registry key name (300 and 100 000 characters): the instance key
# is named by a digest of the mutex name, so a second start with the same command line hands
# over to the first and ends with 0, and only one window shows. The owner's end leaves no key.
source "$(dirname "$0")/lib.sh" "$1"
page=$WORK/long.htm
make_page "$page" Long

for length in 300 100000; do
  # The whole command line is the page, a blank and the caption option.
  pad=$((length - ${#page} - 8))
  title=$(head -c "$pad" /dev/zero | tr '\0' L)
  cmd="$page /Title=$title"
  [ "${#cmd}" = "$length" ] || fail "the command line has ${#cmd} characters, not $length"
  digest=$(printf '%s' "TarnviewMutex$cmd" | sha256sum | cut -c1-64)

  start_viewer "$page" "/Title=$title"
  first=$last_pid
  w1=$(wait_window "$first" 60) || fail "$length: the first viewer shows no window"
  limit=$(($(now_ms) + 60000))
  until [ "$(xdotool getwindowname "$w1" 2>/dev/null | wc -c)" -gt "$pad" ]; do
    [ "$(now_ms)" -lt "$limit" ] || fail "$length: the first viewer did not load its page"
    sleep 0.1
  done
  key="$INSTANCES\\TarnviewMutex-sha256-$digest"
  bytes=$(reg_get "$key" HWND) || fail "$length: no key $key: $("$REG" list "$INSTANCES")"
  set -- $bytes
  [ "$((16#$4$3$2$1))" = "$w1" ] || fail "$length: the key names $bytes, not $w1"
  [ "$("$RECALL" --command-line "$cmd" query)" = 0 ] ||
    fail "$length: tarnview-recall does not reach the viewer by its command line"

  start_viewer "$page" "/Title=$title"
  second=$last_pid
  wait_exit "$second" 60 || fail "$length: the second start did not hand over and end"
  [ "$exit_status" = 0 ] || fail "$length: the second start ended with status $exit_status"
  [ -z "$(windows_of "$second")" ] || fail "$length: the second start showed a window"
  responds "$w1" || fail "$length: the first viewer does not answer"

  close_window "$w1"
  wait_exit "$first" 30 || fail "$length: the viewer did not end when closed"
  [ "$exit_status" = 0 ] || fail "$length: the viewer ended with status $exit_status"
  [ "$(instance_keys)" = 0 ] || fail "$length: instance keys left behind"
  note "$length characters: one window, the second start handed over"
done
echo "PASS: long command lines keep one window per command line"
