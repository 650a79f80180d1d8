#!/bin/bash
# The X server ended while a viewer starts, at each delay of a scan from the toolkit's start to
# the page shown. Every run must end with status 1 and one line that names the cause ("cannot
# open the X display" or "lost the connection to the X display"), no crash, and nothing left:
# the shared count back at 0, the script setting the user's, no instance key.
#
#   display_lost_during_start.sh BUILD [DELAYS_MS...]
source "$(dirname "$0")/lib.sh" "$1"
shift
delays=("$@")
[ ${#delays[@]} -gt 0 ] || delays=($(seq 0 2 40) $(seq 60 40 500) 800 1500)
OFF="00 00 00 00"
page=$WORK/lost.htm
make_page "$page" Lost
data=$TARNVIEW_RUNTIME_DIR/shared.data
# The count word of the shared state (after the 12-byte header), 0 when there is no file yet.
shared_count() {
  [ -s "$data" ] || { echo 0; return; }
  od -An -td4 -j12 -N4 "$data" | tr -d ' '
}

declare -A causes=()
for delay in "${delays[@]}"; do
  reg_set "$SETTINGS" Security_RunScripts REG_BINARY "$OFF"
  start_own_xvfb -screen 0 800x600x24
  display=$own_display
  DISPLAY=$display start_viewer "$page" /Title=Lost
  v=$last_pid
  sleep "$(awk -v ms="$delay" 'BEGIN { printf "%.3f", ms / 1000 }')"
  kill -KILL "$own_xvfb"
  wait "$own_xvfb" 2>/dev/null
  wait_exit "$v" 60 || fail "$delay ms: the viewer did not end after its display went"
  said=$(grep -E -c "^tarnview: (cannot open|lost the connection to) the X display \"$display\"$" "$last_out" || true)
  [ "$exit_status" = 1 ] && [ "$said" = 1 ] ||
    fail "$delay ms: status $exit_status, output: $(cat "$last_out")"
  cause=$(grep -o -E "cannot open|lost the connection" "$last_out")
  causes[$cause]=$((${causes[$cause]:-0} + 1))
  [ "$(shared_count)" = 0 ] || fail "$delay ms: the shared count was left at $(shared_count)"
  [ "$(scripts_setting)" = "$OFF" ] || fail "$delay ms: the setting is $(scripts_setting), was $OFF"
  [ "$(instance_keys)" = 0 ] || fail "$delay ms: keys left: $("$REG" list "$INSTANCES")"
done
for cause in "${!causes[@]}"; do note "$cause: ${causes[$cause]} of ${#delays[@]} runs"; done
check_clean_end "$OFF" "$page"
echo "PASS: a display lost during the start says so and leaves nothing raised"
