#!/bin/bash
# Viewers killed outright (SIGKILL) hold the script setting on and cannot count themselves out.
# The user's setting recorded before them is kept in the shared state, so it comes back:
#   - one viewer killed, then a second one started and ended by Escape;
#   - one of two viewers killed, then the other one closed.
# The killed viewers' instance keys go with the next start or end.
source "$(dirname "$0")/lib.sh" "$1"
OFF="00 00 00 00"
ON="01 00 00 00"
for before in "$OFF" "$ON"; do
  for case in "killed alone" "killed beside another"; do
    reg_set "$SETTINGS" Security_RunScripts REG_BINARY "$before"
    page=$WORK/killed-${case// /-}.htm
    make_page "$page" Killed
    open_viewer "$case: the first viewer" "$page" /Title=Killed
    a=$last_pid
    [ "$(scripts_setting)" = "$ON" ] || fail "$case: the setting is $(scripts_setting) while a viewer runs"
    if [ "$case" = "killed alone" ]; then
      kill -KILL "$a"
      wait "$a" 2>/dev/null
      start_viewer "$page" /Title=Again
    else
      start_viewer "$page" /Title=Beside
    fi
    b=$last_pid
    wb=$(wait_window "$b" 60) || fail "$case: the second viewer shows no window"
    if [ "$case" = "killed alone" ]; then
      wait_caption "$wb" 60 Again || fail "$case: the second viewer did not load its page"
      xdotool windowactivate --sync "$wb" key --clearmodifiers Escape
    else
      wait_caption "$wb" 60 Beside || fail "$case: the second viewer did not load its page"
      kill -KILL "$a"
      wait "$a" 2>/dev/null
      [ "$(scripts_setting)" = "$ON" ] || fail "$case: the setting is $(scripts_setting) while a viewer runs"
      close_window "$wb"
    fi
    wait_exit "$b" 30 || fail "$case: the second viewer did not end"
    [ "$exit_status" = 0 ] || fail "$case: the second viewer ended with status $exit_status"
    [ "$(scripts_setting)" = "$before" ] ||
      fail "$case: the setting is $(scripts_setting) after the last viewer, was $before"
    [ "$(instance_keys)" = 0 ] || fail "$case: keys left: $("$REG" list "$INSTANCES")"
    note "$case, $before before: $(scripts_setting) after, no key left"
  done
done
check_clean_end "$ON" "$WORK/killed-killed-alone.htm"
echo "PASS: the setting comes back after viewers were killed"
