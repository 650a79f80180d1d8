#!/bin/bash
# A viewer closed while a viewer of another command line starts: viewer A runs (the setting held
# on, the user's value off), viewer B starts, and A is closed DELAY ms later, by its close box or
# by SIGTERM, for each delay of the scan. Once B is closed too the setting must be the user's
# off every time, and no instance key is left.
#
#   closing_while_another_starts.sh BUILD [DELAYS_MS...]
source "$(dirname "$0")/lib.sh" "$1"
shift
delays=("$@")
[ ${#delays[@]} -gt 0 ] || delays=(0 20 40 60 80 100 120 160 220)
OFF="00 00 00 00"
ON="01 00 00 00"
pageA=$WORK/first.htm
pageB=$WORK/second.htm
make_page "$pageA" First
make_page "$pageB" Second 264653

lost=0 runs=0
for how in close-box SIGTERM; do
  for delay in "${delays[@]}"; do
    reg_set "$SETTINGS" Security_RunScripts REG_BINARY "$OFF"
    open_viewer "$how $delay: the first viewer" "$pageA" /Title=First
    a=$last_pid wa=$last_window
    [ "$(scripts_setting)" = "$ON" ] || fail "$how $delay: the setting is $(scripts_setting) while A runs"

    start_viewer "$pageB" /Title=Second
    b=$last_pid
    sleep "$(printf '0.%03d' "$delay")"
    if [ "$how" = close-box ]; then close_window "$wa"; else kill -TERM "$a"; fi
    wait_exit "$a" 30 || fail "$how $delay: the first viewer did not end"
    [ "$exit_status" = 0 ] || fail "$how $delay: the first viewer ended with status $exit_status"

    wb=$(wait_window "$b" 60) || fail "$how $delay: the second viewer shows no window"
    wait_caption "$wb" 60 Second || fail "$how $delay: the second viewer did not load its page"
    close_window "$wb"
    wait_exit "$b" 30 || fail "$how $delay: the second viewer did not end"
    [ "$exit_status" = 0 ] || fail "$how $delay: the second viewer ended with status $exit_status"

    runs=$((runs + 1))
    after=$(scripts_setting)
    if [ "$after" != "$OFF" ]; then
      lost=$((lost + 1))
      note "$how, A closed $delay ms after B's start: the setting is $after, was $OFF"
    fi
    [ "$(instance_keys)" = 0 ] || fail "$how $delay: keys left: $("$REG" list "$INSTANCES")"
  done
done
note "the user's off lost in $lost of $runs runs"
[ "$lost" = 0 ] || fail "the setting was lost in $lost of $runs runs"
check_clean_end "$OFF" "$pageA"
echo "PASS: a viewer closed while another starts leaves the user's setting"
