#!/bin/bash
# 16 viewers started at once with 16 command lines: 16 windows, each where its own command line
# puts it and published under the key of its own command line; once all are closed nothing is
# left behind, and the script setting is what it was before the storm.
#   storm_distinct.sh BUILD [SETTING]   SETTING: the bytes of Security_RunScripts before, e.g.
#                                       "01 00 00 00" (default "00 00 00 00")
source "$(dirname "$0")/lib.sh" "$1"
setting=${2:-00 00 00 00}
n=16
page=$WORK/distinct.htm
make_page "$page" Distinct
reg_set "$SETTINGS" Security_RunScripts REG_BINARY "$setting"

pids=()
for ((i = 0; i < n; i++)); do
  start_viewer "$page" "/Title=Distinct$i" "/Pos=$((i * 40)),$((i * 20))" /Size=300,200
  pids+=("$last_pid")
done

declare -A seen
windows=()
for ((i = 0; i < n; i++)); do
  p=${pids[i]}
  w=$(wait_window "$p" 120) || fail "viewer $i shows no window"
  windows+=("$w")
  wait_caption "$w" 120 "Distinct$i" || fail "viewer $i did not load its page"
  [ "$(windows_of "$p" | wc -l)" -eq 1 ] || fail "viewer $i shows $(windows_of "$p" | wc -l) windows"
  [ -z "${seen[$w]:-}" ] || fail "viewers $i and ${seen[$w]} share window $w"
  seen[$w]=$i
  want="$((i == 0 ? 1 : i * 40)) $((i * 20)) 300 200"  # a left edge of 0 becomes 1
  [ "$("$PROBE" rect "$w")" = "$want" ] || fail "viewer $i is at $("$PROBE" rect "$w"), not $want"
  got=$(published_window "$page /Title=Distinct$i /Pos=$((i * 40)),$((i * 20)) /Size=300,200")
  [ "$got" = "$w" ] || fail "the key of command line $i names window $got, not $w"
done
[ "$(instance_keys)" = "$n" ] || fail "$(instance_keys) instance keys for $n command lines"

for w in "${windows[@]}"; do close_window "$w"; done
for ((i = 0; i < n; i++)); do
  wait_exit "${pids[i]}" 60 || fail "viewer $i did not end when closed"
  [ "$exit_status" = 0 ] || fail "viewer $i ended with status $exit_status"
done
check_clean_end "$setting" "$page"
echo "PASS: $n command lines, $n windows, $n keys, clean end"
